/*
 * Fills a drop-down with the sidebar's channels and translates between rows and channels. No
 * channel pointers are stored: value() looks the current row up in the sidebar's list when asked.
 * Without a sidebar the lookups report nothing found.
 */
#include "gui/components/channel_box.h"

#include "gui/channel/channel.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <QPixmap>

namespace zn::gui {

QIcon channel_icon(const Channel& channel) {
    QPixmap swatch(24, 24);
    swatch.fill(QColor(channel.color));
    return QIcon(swatch);
}

ChannelBox::ChannelBox(Channel* default_channel, Filter filter, QWidget* parent)
    : QComboBox(parent), _filter(std::move(filter)) {
    update(default_channel);
}

void ChannelBox::update(Channel* default_channel) {
    // Returning before _count is touched lets a later call, once the sidebar exists, still fill
    // the list.
    if (!gui.sidebar) return;
    std::vector<Channel*> listed;
    for (Channel* c : gui.sidebar->content->channels)
        if (!_filter || _filter(*c)) listed.push_back(c);
    if (listed.size() == _count) return;
    _count = listed.size();
    clear();
    // A default channel that is null or not listed leaves the first row selected.
    int current = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        addItem(channel_icon(*listed[i]), "Channel " + listed[i]->name());
        if (listed[i] == default_channel) current = static_cast<int>(i);
    }
    setCurrentIndex(current);
}

// A channel's index is its own number, not its place: with indexes 1, 2 and 5 in the sidebar, 5 is
// row 2. A row the box has not been filled up to gives -1.
int ChannelBox::row_of(int channel_index) const {
    if (!gui.sidebar) return -1;
    const auto& all = gui.sidebar->content->channels;
    for (std::size_t row = 0; row < all.size(); ++row)
        if (all[row]->index == channel_index)
            return row < static_cast<std::size_t>(count()) ? static_cast<int>(row) : -1;
    return -1;
}

void ChannelBox::select_channel(int channel_index) {
    if (const int row = row_of(channel_index); row >= 0) setCurrentIndex(row);
}

Channel* ChannelBox::value() const {
    if (!gui.sidebar) return nullptr;
    const auto& all = gui.sidebar->content->channels;
    const int row = currentIndex();
    // The row is checked against the sidebar's present length, which may have shrunk since the box
    // was filled.
    return row >= 0 && row < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(row)] : nullptr;
}

}  // namespace zn::gui

#include "gui/sidebar_content.h"

#include "core/log.h"
#include "gui/bottombar.h"
#include "gui/channel/channel.h"
#include "gui/screen/screen.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace zn::gui {

SidebarContent::SidebarContent(int instrument_channels, QWidget* parent)
    : QWidget(parent), _instrument_channels(instrument_channels) {
    _layout = new QVBoxLayout(this);
    for (int i = 0; i < instrument_channels; ++i) {
        channels.push_back(new Channel(i, std::nullopt, false, QString(), this));
        _layout->addWidget(channels.back());
    }
    _layout->addStretch();
}

Channel* SidebarContent::get_channel(int index) const {
    for (Channel* c : channels)
        if (c->index == index) return c;
    return nullptr;
}

Channel* SidebarContent::active_channel() const { return get_channel(gui.focused_channel()); }

Channel* SidebarContent::nearest_visible(const Channel* from) const {
    const auto at = std::find(channels.begin(), channels.end(), from);
    if (at == channels.end()) return nullptr;
    const long pos = at - channels.begin(), n = static_cast<long>(channels.size());
    for (long d = 1; d < n; ++d) {
        for (long k : {pos - d, pos + d}) {
            if (k >= 0 && k < n && channels[static_cast<std::size_t>(k)]->active)
                return channels[static_cast<std::size_t>(k)];
        }
    }
    return nullptr;
}

std::vector<Channel*> SidebarContent::ordered_channels() const {
    std::vector<Channel*> out;
    Channel* focused = nullptr;
    for (Channel* c : channels) {
        if (c->index == gui.focused_channel())
            focused = c;
        else
            out.push_back(c);
    }
    if (focused) out.push_back(focused);
    return out;
}

Channel* SidebarContent::add_pseudo_channel(std::optional<ChannelData> data, std::optional<QString> expression,
                                            bool multivalued, const QString& label) {
    std::set<int> used;
    for (Channel* c : channels) used.insert(c->index);
    int index = -1;
    for (int i = 8; i < N_CH; ++i) {
        if (!used.count(i)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        QMessageBox::warning(this, "Channel Limit Reached",
                             "There is a limit of 26 reference waveforms. Please remove some to continue.",
                             QMessageBox::Ok);
        return nullptr;
    }
    log_line("Adding channel " + std::to_string(index));
    auto* channel = new Channel(index, std::move(expression), multivalued, label, this);
    if (data) channel->_data = std::move(*data);
    channels.push_back(channel);
    // Below the instrument channels, at the index's own place, so a reused
    // index lands where it was before.
    int position = _instrument_channels;
    for (Channel* c : channels)
        if (c->pseudo && c->index < index) ++position;
    _layout->insertWidget(position, channel);
    if (gui.screen) gui.screen->request_ui_update();
    return channel;
}

void SidebarContent::delete_channel(Channel* channel) {
    if (!channel || !channel->pseudo) return;
    gui.set_focused_channel(0);
    // Measurements on the channel go with it (the measurement bar, once present).
    if (gui.bottombar) gui.bottombar->remove_all_channel(channel->index);
    std::erase(channels, channel);
    _layout->removeWidget(channel);
    channel->hide();
    channel->deleteLater();
    if (gui.screen) gui.screen->request_ui_update();
}

json SidebarContent::serialize() {
    json list = json::array();
    for (Channel* c : channels) {
        if (c->pseudo)
            c->serialize();  // re-applies the theme; not stored
        else
            list.push_back(c->serialize());
    }
    return json{{"channels", list}};
}

void SidebarContent::deserialize(const json& section) {
    const json& list = section.at("channels");
    std::size_t k = 0;
    for (Channel* c : channels) {
        if (c->pseudo) continue;
        if (k >= list.size()) break;
        c->deserialize(list[k++]);
    }
}

}  // namespace zn::gui

/*
 * Shows the sidebar's channels as a multiple-selection list and returns the chosen ones as
 * pointers. update() refills the list when the sidebar's channel count differs from the last one
 * seen. value() looks the rows up in the sidebar at the time of the call.
 */
#include "gui/components/channel_checkbox.h"

#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <algorithm>

namespace zn::gui {

ChannelCheckbox::ChannelCheckbox(std::function<void()> callback, bool pseudo_, QWidget* parent)
    : QListWidget(parent), pseudo(pseudo_) {
    setFixedHeight(150);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Selections made by update() reach the callback too, not just the user's clicks.
    if (callback) connect(this, &QListWidget::itemSelectionChanged, this, std::move(callback));
}

void ChannelCheckbox::update() {
    if (!gui.sidebar) return;
    const auto& all = gui.sidebar->content->channels;
    if (all.size() == _count) return;
    _count = all.size();
    clear();
    for (Channel* c : all) {
        if (!pseudo && c->pseudo) continue;
        addItem(new QListWidgetItem(channel_icon(*c), "Channel " + c->name()));
    }
    setCurrentRow(0);
    // item(0) is null when the list is empty.
    if (item(0)) item(0)->setSelected(true);
}

std::vector<Channel*> ChannelCheckbox::value() const {
    std::vector<Channel*> out;
    if (!gui.sidebar) return out;
    const auto& all = gui.sidebar->content->channels;
    std::vector<int> rows;
    for (const QModelIndex& i : selectedIndexes()) rows.push_back(i.row());
    // Qt gives selected indexes in no promised order; sorting turns rows 2, 0 into 0, 2.
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        if (r < static_cast<int>(all.size())) out.push_back(all[static_cast<std::size_t>(r)]);
    return out;
}

}  // namespace zn::gui

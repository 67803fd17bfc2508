/*
 * Keeps one row widget for each channel model, with the instrument channels first and the pseudo
 * channels below them in index order. Rows are added and removed either through this class, which
 * changes the model and the row together, or by follow_models() when the set of models changes
 * elsewhere. The `_editing` flag keeps the two ways apart: it is set while this class changes the
 * models, so its own change does not come back through the subscription.
 */
#include "gui/sidebar_content.h"

#include "core/log.h"
#include "gui/bottombar.h"
#include "gui/channel/channel.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace zn::gui {

SidebarContent::SidebarContent(int instrument_channels, QWidget* parent)
    : QWidget(parent), _instrument_channels(instrument_channels) {
    _layout = new QVBoxLayout(this);
    for (int i = 0; i < instrument_channels; ++i) {
        // A row needs its model first, so a missing one is added. The subscription is made after
        // this loop, so these additions do not call follow_models() on a half-built list.
        if (!gui.channels.get(i)) gui.channels.add(i);
        channels.push_back(new Channel(model_of(i), std::nullopt, false, QString(), this));
        _layout->addWidget(channels.back());
    }
    // The stretch stays behind the rows and takes up the spare height, which keeps them at the
    // top.
    _layout->addStretch();
    _structure_handle = gui.channels.on_structure([this] {
        if (!_editing) follow_models();
    });
}

// The callback holds `this`, so it must be gone before the object is.
SidebarContent::~SidebarContent() { gui.channels.unsubscribe(_structure_handle); }

Channel* SidebarContent::get_channel(int index) const {
    for (Channel* c : channels)
        if (c->index == index) return c;
    return nullptr;
}

Channel* SidebarContent::active_channel() const { return get_channel(gui.focused_channel()); }

// Searches the list of shared pointers because a row takes a share in its model. A missing model
// is a programming error here, hence the exception.
std::shared_ptr<ChannelModel> SidebarContent::model_of(int index) {
    for (const auto& m : gui.channels.all())
        if (m->index == index) return m;
    throw std::logic_error("no model for channel " + std::to_string(index));
}

Channel* SidebarContent::add_pseudo_channel(std::optional<ChannelData> data, std::optional<QString> expression,
                                            bool multivalued, const QString& label) {
    const int index = gui.channels.free_pseudo_index();
    // A negative index means that no pseudo channel is free; the caller gets a null pointer and
    // nothing has changed.
    if (index < 0) {
        QMessageBox::warning(this, "Channel Limit Reached",
                             "There is a limit of 26 reference waveforms. Please remove some to continue.",
                             QMessageBox::Ok);
        return nullptr;
    }
    log_line("Adding channel " + std::to_string(index));
    // Without the flag, follow_models() could create a row for the new model during add(), and
    // insert_row() would then add a second one without knowing of the first.
    _editing = true;
    ChannelModel& model = gui.channels.add(index, expression.has_value());
    _editing = false;
    // The data goes in before the row is built, so the row's constructor already finds it in the
    // model.
    if (data) model.data = std::move(*data);
    return insert_row(model, std::move(expression), multivalued, label);
}

Channel* SidebarContent::insert_row(ChannelModel& model, std::optional<QString> expression, bool multivalued,
                                    const QString& label) {
    const int index = model.index;
    auto* channel = new Channel(model_of(index), std::move(expression), multivalued, label, this);
    channels.push_back(channel);
    // Below the instrument channels, at the index's own place, so a reused
    // index lands where it was before.
    int position = _instrument_channels;
    // The new row is in the list already but does not count itself, since its index is not below
    // its own. With 4 instrument rows and pseudo channels 8 and 10 present, channel 9 goes to
    // position 5, between them.
    for (Channel* c : channels)
        if (c->pseudo && c->index < index) ++position;
    _layout->insertWidget(position, channel);
    return channel;
}

void SidebarContent::remove_row(Channel* channel) {
    std::erase(channels, channel);
    _layout->removeWidget(channel);
    channel->hide();
    // Deletion waits for the event loop, as the call may come from a signal of the row itself.
    // Hiding it takes it off the screen at once.
    channel->deleteLater();
}

void SidebarContent::follow_models() {
    // Iterates over a copy because remove_row() erases from `channels`.
    for (Channel* c : std::vector<Channel*>(channels))
        if (c->pseudo && !gui.channels.get(c->index)) remove_row(c);
    for (const auto& m : gui.channels.all()) {
        // Instrument channels got their rows in the constructor; what is left are pseudo models
        // without one. For math channels the expression text is taken from the model.
        if (!m->pseudo || get_channel(m->index)) continue;
        std::optional<QString> expression;
        if (m->math) expression = QString::fromStdString(m->expression.text);
        insert_row(*m, std::move(expression), m->multivalued(), QString());
    }
}

void SidebarContent::delete_channel(Channel* channel) {
    // Null and instrument channels are ignored: an instrument row stays for the life of the list.
    if (!channel || !channel->pseudo) return;
    // Measurements on the channel go with it (the measurement bar, once present).
    if (gui.bottombar) gui.bottombar->remove_all_channel(channel->index);
    const int index = channel->index;
    remove_row(channel);
    // The row is gone already, so the model's removal leaves follow_models() nothing to do.
    _editing = true;
    gui.channels.remove(index);
    _editing = false;
}

// The constructor put the instrument rows first and in index order, so an entry's place in the
// list is its channel number, which is how check_settings() reads it.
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

}  // namespace zn::gui

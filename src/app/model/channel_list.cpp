/*
 * Owns the channel models and relays their settings changes, together with structure and focus
 * changes, to the listeners registered here. Adding a channel subscribes the list to its model;
 * each change then passes through settings_changed, which adjusts the focus before the listeners
 * are told. _channels and _handles run in parallel, so an entry must be added to or erased from
 * both. Destruction goes through clear, so a model still shared elsewhere does not call back into
 * a list that is gone.
 */
#include "app/model/channel_list.h"

#include <algorithm>
#include <stdexcept>

namespace zn::app {

ChannelList::~ChannelList() { clear(); }

ChannelModel* ChannelList::get(int index) const {
    for (const auto& c : _channels)
        if (c->index == index) return c.get();
    return nullptr;
}

int ChannelList::free_pseudo_index() const {
    for (int i = 8; i < N_CH; ++i)
        if (!get(i)) return i;
    return -1;
}

std::size_t ChannelList::free_pseudo_count() const {
    std::size_t n = 0;
    for (int i = 8; i < N_CH; ++i)
        if (!get(i)) ++n;
    return n;
}

ChannelModel& ChannelList::add(int index, bool math) {
    // Checked before anything is changed, so a throw leaves the list as it was.
    if (get(index)) throw std::logic_error("channel " + std::to_string(index) + " exists");
    auto channel = std::make_shared<ChannelModel>(index, math);
    ChannelModel& c = *channel;
    _handles.push_back(c.subscribe(
        [this, &c](const ChannelSettings& now, const ChannelSettings& before) { settings_changed(c, now, before); }));
    _channels.push_back(std::move(channel));
    // Settings listeners hear of the new channel first, with a null previous state, and structure
    // listeners after them.
    tell(0, c, nullptr);
    tell(1);
    return c;
}

void ChannelList::remove(int index) {
    const auto it =
        std::find_if(_channels.begin(), _channels.end(), [index](const auto& c) { return c->index == index; });
    if (it == _channels.end()) return;
    // Index 0 takes the focus whichever channel had it. Focus listeners run while the channel is
    // still listed, and they must not add or remove channels, since the iterator is used again
    // below.
    set_focused(0);
    const auto k = static_cast<std::size_t>(it - _channels.begin());
    (*it)->unsubscribe(_handles[k]);
    _handles.erase(_handles.begin() + static_cast<long>(k));
    _channels.erase(it);
    tell(1);
}

void ChannelList::clear() {
    // Listeners stay registered but are not told of the clearing, nor of the focus going back to
    // 0.
    for (std::size_t k = 0; k < _channels.size(); ++k) _channels[k]->unsubscribe(_handles[k]);
    _channels.clear();
    _handles.clear();
    _focused = 0;
}

void ChannelList::set_focused(int index) {
    if (index == _focused) return;
    _focused = index;
    tell(2);
}

std::vector<ChannelModel*> ChannelList::ordered() const {
    std::vector<ChannelModel*> out;
    ChannelModel* last = nullptr;
    // The conditional picks where the pointer goes: into last for the focused channel, else into a
    // new slot of out. Channels 0, 1, 2 with 1 focused give 0, 2, 1.
    for (const auto& c : _channels) (c->index == _focused ? last : out.emplace_back()) = c.get();
    if (last) out.push_back(last);
    return out;
}

ChannelModel* ChannelList::nearest_visible(const ChannelModel& from) const {
    const auto at =
        std::find_if(_channels.begin(), _channels.end(), [&from](const auto& c) { return c.get() == &from; });
    if (at == _channels.end()) return nullptr;
    const long pos = at - _channels.begin(), n = static_cast<long>(_channels.size());
    // The search widens one step at a time: from position 2 of 5 it tries 1, 3, 0, 4.
    for (long d = 1; d < n; ++d)
        for (long k : {pos - d, pos + d})
            if (k >= 0 && k < n && _channels[static_cast<std::size_t>(k)]->state().visible)
                return _channels[static_cast<std::size_t>(k)].get();
    return nullptr;
}

void ChannelList::settings_changed(ChannelModel& c, const ChannelSettings& now, const ChannelSettings& before) {
    // The axis labels and cursor readouts follow the focused channel: shown
    // it takes the focus, hidden it must not go on being described.
    if (now.visible && !before.visible) set_focused(c.index);
    if (!now.visible && before.visible && _focused == c.index)
        if (ChannelModel* next = nearest_visible(c)) set_focused(next->index);
    if (now.shift != before.shift) c.multival.reset();
    // Told last, so settings listeners find the focus already moved and multival already reset.
    tell(0, c, &before);
}

int ChannelList::on_settings(SettingsListener listener) {
    // Handles count up from 1 across all three kinds of listener, so one unsubscribe serves them
    // all.
    _listeners.push_back({++_next, std::move(listener), nullptr, 0});
    return _next;
}

int ChannelList::on_structure(std::function<void()> listener) {
    _listeners.push_back({++_next, nullptr, std::move(listener), 1});
    return _next;
}

int ChannelList::on_focus(std::function<void()> listener) {
    _listeners.push_back({++_next, nullptr, std::move(listener), 2});
    return _next;
}

void ChannelList::unsubscribe(int handle) {
    std::erase_if(_listeners, [handle](const Entry& e) { return e.handle == handle; });
}

bool ChannelList::subscribed(int handle) const {
    return std::any_of(_listeners.begin(), _listeners.end(), [handle](const Entry& e) { return e.handle == handle; });
}

template <class... Args>
void ChannelList::tell(int kind, Args&&... args) {
    const auto listeners = _listeners;  // a listener may unsubscribe
    for (const Entry& e : listeners) {
        // The check against the live list skips a listener that an earlier one has just removed.
        // One added during the round is not in the copy and waits for the next change.
        if (e.kind != kind || !subscribed(e.handle)) continue;
        if constexpr (sizeof...(Args) > 0)
            e.settings(std::forward<Args>(args)...);
        else
            e.other();
    }
}

}  // namespace zn::app

#pragma once
// Every channel's model in the sidebar's order (instrument channels, then
// references and math channels as they were added), which one has the focus,
// and one subscription that covers every channel, present and future.

#include "app/model/channel_model.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zn::app {

class ChannelList {
public:
    // A channel's settings changed; `before` is null for a channel just added.
    using SettingsListener = std::function<void(ChannelModel&, const ChannelSettings* before)>;

    ChannelList() = default;
    ChannelList(const ChannelList&) = delete;
    ChannelList& operator=(const ChannelList&) = delete;
    ~ChannelList();

    const std::vector<std::shared_ptr<ChannelModel>>& all() const { return _channels; }
    bool empty() const { return _channels.empty(); }
    ChannelModel* get(int index) const;
    // The lowest reference index not in use, or -1 when all are taken.
    int free_pseudo_index() const;
    // How many more pseudo channels fit.
    std::size_t free_pseudo_count() const;
    // Adds at the end (the index must be free) and tells every listener.
    ChannelModel& add(int index, bool math = false);
    // Removes a channel; the focus goes to channel 1 first.
    void remove(int index);
    void clear();

    int focused_index() const { return _focused; }
    ChannelModel* focused() const { return get(_focused); }
    void set_focused(int index);
    // Everything but the focused channel in list order, then the focused one
    // (drawn last, on top).
    std::vector<ChannelModel*> ordered() const;
    // The shown channel closest to `from` in list order (the nearer one above
    // on a tie), or null when no other channel is shown.
    ChannelModel* nearest_visible(const ChannelModel& from) const;

    int on_settings(SettingsListener listener);
    // Channels added or removed.
    int on_structure(std::function<void()> listener);
    int on_focus(std::function<void()> listener);
    void unsubscribe(int handle);

private:
    void settings_changed(ChannelModel& channel, const ChannelSettings& now, const ChannelSettings& before);
    bool subscribed(int handle) const;
    template <class... Args>
    void tell(int kind, Args&&... args);

    std::vector<std::shared_ptr<ChannelModel>> _channels;
    std::vector<int> _handles;  // each channel's subscription, same order
    int _focused = 0;
    struct Entry {
        int handle;
        SettingsListener settings;
        std::function<void()> other;
        int kind;  // 0 settings, 1 structure, 2 focus
    };
    std::vector<Entry> _listeners;
    int _next = 0;
};

}  // namespace zn::app

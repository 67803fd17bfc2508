#pragma once
// The trigger's settings as plain values: the panel's fields edit and show
// them, the display draws their markers from them and the pointer drags
// them; every change reaches subscribers (the panel, which sends it on to the
// instrument). No widget and no display needed.

#include <functional>
#include <utility>
#include <vector>

namespace zn::gui {

struct TriggerState {
    double level = 0;  // V, as shown (channel 1's attenuation applied)
    int edge = 0;      // 0 rising, 1 falling
    double holdoff = 5e-8;  // s
};

class TriggerModel {
public:
    using Listener = std::function<void(const TriggerState&)>;

    const TriggerState& state() const { return _state; }
    void set_level(double volts) { change(&TriggerState::level, volts); }
    void set_holdoff(double seconds) { change(&TriggerState::holdoff, seconds); }
    void set_edge(int edge) {
        if (edge == _state.edge) return;
        _state.edge = edge;
        notify();
    }
    // Returns a handle for unsubscribe.
    int subscribe(Listener listener) {
        _listeners.emplace_back(++_next, std::move(listener));
        return _next;
    }
    void unsubscribe(int handle) {
        std::erase_if(_listeners, [handle](const auto& entry) { return entry.first == handle; });
    }

private:
    void change(double TriggerState::*field, double value) {
        if (_state.*field == value) return;
        _state.*field = value;
        notify();
    }
    void notify() {
        const auto listeners = _listeners;  // a listener may unsubscribe
        for (const auto& [handle, listener] : listeners) listener(_state);
    }

    TriggerState _state;
    std::vector<std::pair<int, Listener>> _listeners;
    int _next = 0;
};

}  // namespace zn::gui

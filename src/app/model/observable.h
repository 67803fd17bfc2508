#pragma once
// A value that tells its subscribers when it changes: each is called with the
// new value and the one before, so it can act on the fields that moved. A
// write that changes nothing tells nobody.

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zn::app {

template <class State>
class Observable {
public:
    using Listener = std::function<void(const State& now, const State& before)>;

    Observable() = default;
    explicit Observable(State initial) : _state(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const State& state() const { return _state; }

    // Takes f(now, before) or f(now); returns a handle for unsubscribe.
    template <class F>
    int subscribe(F&& listener) {
        if constexpr (std::is_invocable_v<F, const State&, const State&>)
            _listeners.emplace_back(++_next, Listener(std::forward<F>(listener)));
        else
            _listeners.emplace_back(++_next,
                                    [f = std::forward<F>(listener)](const State& now, const State&) { f(now); });
        return _next;
    }
    void unsubscribe(int handle) {
        std::erase_if(_listeners, [handle](const auto& entry) { return entry.first == handle; });
    }

    // Replaces the whole value at once: one notification for many fields.
    void assign(const State& next) {
        if (next == _state) return;
        const State before = std::exchange(_state, next);
        notify(before);
    }

    // One field (S is State, named late so a value that is no struct can be observed too).
    template <class T, class U, class S = State>
    void set(T S::*field, U&& value) {
        if (_state.*field == value) return;
        State next = _state;
        next.*field = std::forward<U>(value);
        assign(next);
    }

private:
    void notify(const State& before) {
        // A listener may unsubscribe itself or another: walk a copy, and skip
        // whoever has left meanwhile.
        const auto listeners = _listeners;
        for (const auto& [handle, listener] : listeners)
            if (std::any_of(_listeners.begin(), _listeners.end(), [h = handle](const auto& e) { return e.first == h; }))
                listener(_state, before);
    }

    State _state{};
    std::vector<std::pair<int, Listener>> _listeners;
    int _next = 0;
};

}  // namespace zn::app

#pragma once
// The two display cursors as plain values: which one the pointer places
// next, where each lies (time in s, voltage in displayed V of the focused
// channel), and whether their lines are drawn. The pointer writes it, the
// display draws from it, the cursor panel reads it out; every change
// reaches subscribers.

#include "app/model/observable.h"

#include <array>
#include <optional>
#include <utility>

namespace zn::app {

struct CursorState {
    using Point = std::pair<std::optional<double>, std::optional<double>>;  // (t, v)
    // 0: cursor 1 follows the pointer; 1: cursor 1 placed, cursor 2 follows;
    // 2: both placed. A right click goes to the next stage.
    int stage = 0;
    // Slot `stage` follows the pointer; slots before it are placed.
    std::array<Point, 3> points;
    bool shown = true;
    bool operator==(const CursorState&) const = default;
};

class CursorModel : public Observable<CursorState> {
public:
    void next_stage() { set(&CursorState::stage, (state().stage + 1) % 3); }
    // The cursor of the current stage moves to a point.
    void follow(const CursorState::Point& at) {
        CursorState next = state();
        next.points[static_cast<std::size_t>(next.stage)] = at;
        assign(next);
    }
    void set_shown(bool on) { set(&CursorState::shown, on); }
    // Shown, and the next right click places cursor 1 (choosing a region).
    void restart() {
        CursorState next = state();
        next.stage = 0;
        next.shown = true;
        assign(next);
    }
};

}  // namespace zn::app

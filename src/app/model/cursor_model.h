#pragma once
// The two display cursors as plain values: which one the pointer places
// next, where each lies (time in s, voltage in displayed V of the focused
// channel), and whether their lines are drawn. The pointer writes it, the
// display draws from it, the cursor panel reads it out.

#include <array>
#include <optional>
#include <utility>

namespace zn::app {

struct CursorModel {
    using Point = std::pair<std::optional<double>, std::optional<double>>;  // (t, v)
    // 0: cursor 1 follows the pointer; 1: cursor 1 placed, cursor 2 follows;
    // 2: both placed. A right click goes to the next stage.
    int stage = 0;
    // Slot `stage` follows the pointer; slots before it are placed.
    std::array<Point, 3> points;
    bool shown = true;

    void next_stage() { stage = (stage + 1) % 3; }
};

}  // namespace zn::app

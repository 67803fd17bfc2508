#pragma once
// Vector-mode lines: instrument channels from the fitted trace values,
// pseudo channels re-sampled onto the view, and min/max envelopes.

#include "backend/api.h"

#include <optional>
#include <vector>

namespace zn::gui {

class Screen;
struct ChannelFrame;
struct FrameSnapshot;

inline constexpr int PSEUDO_GRID = 769;

class Trace {
public:
    explicit Trace(Screen& screen) : _screen(screen) {}
    void pre_update(const std::optional<backend::UpdateRecord>& record, int pass);
    void _update_pseudo_trace(const ChannelFrame& channel);
    // Math channels change with every evaluation: their lines are rewritten each frame.
    void update_math_traces();
    void update_pseudo_traces();
    // Which min/max hold line stat_update writes.
    enum class Envelope { min, max };
    void stat_update(const ChannelFrame& channel, Envelope which);
    void paintGL();

    // The 769 view times (ns) pseudo channels are re-sampled onto.
    static std::vector<double> view_grid(const FrameSnapshot& f);

private:
    void draw_region(int first, int n);
    Screen& _screen;
    std::vector<bool> _render_flag = std::vector<bool>(64, false);
};

}  // namespace zn::gui

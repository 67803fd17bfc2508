#pragma once
// The overlay of each channel's highlighted measurement: region box, two
// marker points and a time histogram.

#include <vector>

namespace zn::gui {

class Screen;

// Its own namespace: the measurement bar is gui::Measurements.
namespace screen {

class Measurements {
public:
    explicit Measurements(Screen& screen) : _screen(screen) {}
    void pre_update(bool update_texture, int start_idx = 0);
    void paintGL();
    // 512 x 34 texel bytes (R only) as last built, and the uniforms last set.
    std::vector<unsigned char> _rows;
    std::vector<float> _last_boxes, _last_markers;

private:
    Screen& _screen;
    bool _any_shown = false;  // a visible slot has a highlighted measurement
};

}  // namespace screen
}  // namespace zn::gui

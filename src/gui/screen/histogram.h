#pragma once
// The strip right of the plot area: each visible channel's voltage histogram
// over the whole view.

#include <vector>

namespace zn::gui {

struct ChannelFrame;
class Screen;

class Histogram {
public:
    explicit Histogram(Screen& screen) : _screen(screen) {}
    void pre_update(bool update_texture);
    void paintGL();
    // 256 x 34 texel bytes (R only) as last built.
    std::vector<unsigned char> _rows;

private:
    std::vector<double> bins_of(const ChannelFrame& channel) const;
    Screen& _screen;
};

}  // namespace zn::gui

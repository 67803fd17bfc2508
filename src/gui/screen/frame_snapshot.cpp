/*
 * Looks up channels in a repaint's snapshot and converts between widget points and time and
 * voltage. Both conversions get their channel through frame_channel(), which throws without a size
 * or a channel, and they are inverses of each other, so a change to one needs the same change in
 * the other.
 */
#include "gui/screen/frame_snapshot.h"

#include "core/numeric.h"

#include <stdexcept>

namespace zn::gui {

const ChannelFrame* FrameSnapshot::channel(int index) const {
    for (const ChannelFrame& c : channels)
        if (c.index == index) return &c;
    return nullptr;
}

const ChannelFrame* FrameSnapshot::focused_channel() const { return channel(focused); }

std::vector<const ChannelFrame*> FrameSnapshot::ordered() const {
    std::vector<const ChannelFrame*> out;
    const ChannelFrame* last = nullptr;
    // The focused channel's address goes to last, any other into a new element of out.
    for (const ChannelFrame& c : channels) (c.index == focused ? last : out.emplace_back()) = &c;
    if (last) out.push_back(last);
    return out;
}

// With dpr 1.5, 10.1 becomes 15.15 device pixels, rounds to 15 and returns 10.
double FrameSnapshot::snap(double v) const { return round_half_even(v * dpr) / dpr; }

namespace {

const ChannelFrame& frame_channel(const FrameSnapshot& f, const ChannelFrame* channel) {
    if (!f.sized()) throw std::logic_error("the display has no size yet");
    const ChannelFrame* c = channel ? channel : f.focused_channel();
    if (!c) throw std::logic_error("no focused channel");
    return *c;
}

}  // namespace

std::pair<double, double> FrameSnapshot::xy_to_real(double x, double y, const ChannelFrame* channel) const {
    const ChannelFrame& c = frame_channel(*this, channel);
    return {hdiv_s * (x - g.wc) / g.dw + hpos, c.s.scale * (y - g.hc) / g.dh - c.s.offset};
}

std::pair<double, double> FrameSnapshot::real_to_xy(double time, double voltage, const ChannelFrame* channel) const {
    const ChannelFrame& c = frame_channel(*this, channel);
    return {(time - hpos) / hdiv_s * g.dw + g.wc, (voltage + c.s.offset) * g.dh / c.s.scale + g.hc};
}

}  // namespace zn::gui

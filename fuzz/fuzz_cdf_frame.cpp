// A CDF frame as the instrument's link delivers it. The first byte picks the
// channel count, which channels were asked for and the group size.
#include "backend/zentrel.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int channels = (data[0] & 1) ? 8 : 4;
    const int bpp = (data[0] & 2) ? 4 : 3;
    std::vector<int> enabled{0};
    for (int c = 1; c < channels; ++c)
        if (data[1] & (1 << c)) enabled.push_back(c);
    const std::vector<double> scales(8, 1.0), offsets(8, 1.5);
    const std::string_view frame(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        zn::backend::FrameInfo info;
        const auto set = zn::backend::parse_cdf_frame(frame, channels, enabled, bpp, scales, offsets, &info);
        if (set.m < 2 || set.m > zn::backend::VT_QUERIES || set.channels != channels) __builtin_trap();
        if (set.v.size() != static_cast<std::size_t>(channels * set.m) || set.cdf.size() != set.v.size())
            __builtin_trap();
    } catch (const zn::backend::LinkError&) {
    } catch (const zn::backend::NoTriggerError&) {
    }
    return 0;
}

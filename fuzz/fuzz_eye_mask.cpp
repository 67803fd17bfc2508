// A mask file from outside: refused with a reason or read whole; what is
// read is convex, counter-clockwise, reads back the same from its own JSON,
// and grows, shrinks and is cut without failing.
#include "measurements/eye_mask.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zn::eye::Mask mask;
    try {
        mask = zn::eye::parse_mask(text);
    } catch (const zn::eye::MaskError&) {
        return 0;
    }
    if (mask.polygons.empty() || mask.name.empty()) __builtin_trap();
    for (const zn::eye::Polygon& p : mask.polygons) {
        if (p.size() < 3 || p.size() > 1000) __builtin_trap();
        double area = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            area += a[0] * b[1] - b[0] * a[1];
        }
        if (!(area > 0)) __builtin_trap();
    }
    if (zn::eye::parse_mask(zn::eye::mask_json(mask)).polygons != mask.polygons) __builtin_trap();
    for (double margin : {-100.0, -10.0, 0.0, 50.0}) {
        const zn::eye::Mask g = zn::eye::grown(mask, margin);
        for (const zn::eye::Polygon& p : g.polygons)
            for (double x : {-1.0, 0.0, 0.25, 0.5, 1.0})
                if (const auto s = zn::eye::cross_section(p, x); s && !((*s)[0] <= (*s)[1])) __builtin_trap();
    }
    return 0;
}

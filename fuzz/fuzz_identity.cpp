// The identity answer to "^": revision, serial number, offsets and gains.
#include "backend/zentrel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The low bit of the first byte picks 8 or 4 channels; the bytes after it are the answer,
    // which may be empty.
    const int channels = (data[0] & 1) ? 8 : 4;
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const auto id = zn::backend::parse_identity(answer, channels);
        if (id.offsets_mv.size() != static_cast<std::size_t>(channels) || id.scales.size() != id.offsets_mv.size())
            __builtin_trap();
        // A zero, infinite or NaN gain must end in an exception, never in a returned identity.
        for (double g : id.scales)
            if (!std::isfinite(g) || g == 0) __builtin_trap();
    } catch (const zn::backend::MalformedNumberError&) {
    }
    return 0;
}

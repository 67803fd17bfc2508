// A Touchstone file the user imports for de-embedding.
#include "core/touchstone.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const zn::TwoPort t = zn::parse_s2p(std::string_view(reinterpret_cast<const char*>(data), size));
        // Both parameter lists need one entry per frequency, because code that walks them by a
        // shared index would otherwise run past the shorter one.
        if (t.freq_ghz.size() != t.s21.size() || t.s11.size() != t.s21.size()) __builtin_trap();
    } catch (const zn::TouchstoneError&) {
    }
    return 0;
}

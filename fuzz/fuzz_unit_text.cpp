// What a user types into a numeric entry field. The first byte picks a
// default prefix letter, as some fields have one.
#include "core/unit_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<std::string_view> prefix =
        data[0] % 3 == 0 ? std::nullopt : std::optional<std::string_view>(data[0] % 3 == 1 ? "n" : "\xCE\xBC");
    if (const auto parsed = zn::split_unit_text(text, prefix)) {
        if (!(parsed->multiplier > 0)) __builtin_trap();
    }
    return 0;
}

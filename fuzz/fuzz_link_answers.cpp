// The instrument's other answers: a direct-query answer and the echo of an
// FPGA chunk. The first byte picks the channel count.
#include "backend/zentrel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t channels = (data[0] & 1) ? 8 : 4;
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const auto pairs = zn::backend::parse_direct_answer(answer, channels);
        if (pairs.size() != channels) __builtin_trap();
        for (const auto& [a, b] : pairs) {
            const double cdf = b / (a + b);
            if (!(cdf >= 0 && cdf <= 1)) __builtin_trap();  // a CDF value, never NaN
        }
    } catch (const zn::backend::LinkError&) {
    } catch (const zn::backend::NoTriggerError&) {
    } catch (const zn::backend::MalformedNumberError&) {
    }
    (void)zn::backend::parse_chunk_echo(answer);
    return 0;
}

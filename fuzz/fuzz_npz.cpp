// An NPZ archive (a zip of NPY members), read from memory with a small
// member limit so that no input can make the reader allocate much.
#include "core/npy.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    try {
        const auto arrays = zn::read_npz_bytes(std::string_view(reinterpret_cast<const char*>(data), size), kLimit);
        for (const auto& [name, a] : arrays)
            if (a.data.size() != a.byte_size() || a.data.size() > kLimit) __builtin_trap();
    } catch (const zn::NpyError&) {
    }
    return 0;
}

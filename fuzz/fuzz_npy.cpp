// An NPY file, as a user's trace file or a member of an archive holds it.
#include "core/npy.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const zn::NpyArray a = zn::parse_npy(std::string_view(reinterpret_cast<const char*>(data), size));
        // Whatever is accepted holds exactly the bytes its header claims.
        if (a.data.size() != a.byte_size()) __builtin_trap();
        (void)zn::write_npy(a);
    } catch (const zn::NpyError&) {
    }
    return 0;
}

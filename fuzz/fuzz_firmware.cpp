// A firmware file: an NPZ archive whose byte arrays are cut into the chunks
// the update sends, with the firmware's own member limit.
#include "backend/zentrel.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto arrays = zn::read_npz_bytes(std::string_view(reinterpret_cast<const char*>(data), size),
                                               zn::backend::FIRMWARE_MEMBER_LIMIT);
        const auto image = zn::backend::firmware_image(arrays);
        for (const auto* part : {&image.mcu, &image.fpga})
            for (const std::string& chunk : *part)
                if (chunk.size() != zn::backend::CHUNK_SIZE) __builtin_trap();
    } catch (const zn::NpyError&) {
    }
    return 0;
}

#pragma once
// Firmware files and the packets that carry them to the instrument.

#include "core/npy.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zn::backend {

inline constexpr std::size_t CHUNK_SIZE = 256;
inline constexpr std::uint32_t BASE_ADDRESS = 0x08004000;
inline constexpr unsigned char ACK = 0xBB;
inline constexpr const char* TEMPFILE_NAME = "temp-dfu.npz";
// A firmware image is a few hundred KiB; nothing in a firmware file may be
// larger than this.
inline constexpr std::size_t FIRMWARE_MEMBER_LIMIT = std::size_t{16} << 20;

// Why an update failed, in the status register's cell 4 (0: no reason known).
enum class UpdateFailure : int {
    unknown = 0,
    disconnected = 1,      // the instrument went away during the update
    left_update_mode = 2,  // it answers as in normal operation (it was replugged)
    silent = 3,            // it stopped answering
};
// What to tell the user for a reason.
std::string update_failure_text(UpdateFailure why);
// Ends an update: a LinkError of kind update_broken with that text and the
// reason as its value.
[[noreturn]] void throw_update_broken(UpdateFailure why);

// An update gives up once the instrument has said nothing for this long.
inline constexpr std::chrono::seconds UPDATE_SILENCE_LIMIT{10};

// The 262-byte firmware update packet: command, big-endian address, 256
// payload bytes, XOR check byte.
std::string create_packet(char command, std::uint32_t address, std::string_view payload);

// A firmware file's 256-byte chunks for the microcontroller ("mcu", needed)
// and the FPGA ("fpga", optional). NpyError when the arrays do not fit.
struct FirmwareImage {
    std::vector<std::string> mcu, fpga;
};
FirmwareImage firmware_image(const std::map<std::string, NpyArray>& arrays);
// A firmware file's image: only its two arrays are read, each at most
// FIRMWARE_MEMBER_LIMIT bytes. NpyError when the file does not fit.
FirmwareImage read_firmware(const std::filesystem::path& path);

}  // namespace zn::backend

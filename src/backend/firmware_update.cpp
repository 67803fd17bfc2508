/*
 * Turns a firmware file into 256-byte chunks and sends them to the instrument. Zentrel::dfu loads
 * the image, enters the MCU update mode, sends an E packet, one W packet per chunk and a J packet,
 * then sends the FPGA chunks if there are some. MCU packets are acknowledged and resent when
 * needed, while FPGA chunks are confirmed by an echoed offset. Progress is published through the
 * status cells and failures leave as exceptions.
 */
#include "backend/firmware_update.h"

#include "backend/link_text.h"
#include "backend/zentrel.h"
#include "core/log.h"

#include <charconv>

namespace zn::backend {

std::string create_packet(char command, std::uint32_t address, std::string_view payload) {
    if (payload.size() != CHUNK_SIZE) throw std::invalid_argument("firmware packet payload must be 256 bytes");
    std::string p;
    p.reserve(262);
    p += command;
    // The highest byte goes first: 0x08004100 is sent as 08 00 41 00.
    for (int shift = 24; shift >= 0; shift -= 8) p += static_cast<char>((address >> shift) & 0xFF);
    p += payload;
    unsigned char check = 0;
    // The check covers command, address and payload, so the XOR over a complete packet is zero.
    for (char c : p) check ^= static_cast<unsigned char>(c);
    p += static_cast<char>(check);
    return p;
}

std::string update_failure_text(UpdateFailure why) {
    switch (why) {
        case UpdateFailure::disconnected:
            return "The instrument was disconnected during the update. Reconnect it and run the update again.";
        case UpdateFailure::left_update_mode:
            return "The instrument is no longer in update mode (it was reconnected). Run the update again.";
        case UpdateFailure::silent:
            return "The instrument stopped answering. Reconnect it and run the update again.";
        case UpdateFailure::unknown:
            break;
    }
    return {};
}

FirmwareImage firmware_image(const std::map<std::string, NpyArray>& arrays) {
    auto chunks_of = [&](const char* name) {
        std::vector<std::string> chunks;
        const auto it = arrays.find(name);
        // A missing array gives no chunks, which for "fpga" simply means that stage is left out;
        // "mcu" is required separately below.
        if (it == arrays.end()) return chunks;
        if (it->second.item_size() != 1) throw NpyError(std::string("firmware array ") + name + " is not of bytes");
        const std::string& bytes = it->second.data;
        // Packets carry exactly 256 bytes, so an array of 600 bytes, which would leave 88 over, is
        // refused rather than padded.
        if (bytes.size() % CHUNK_SIZE != 0)
            throw NpyError(std::string("firmware array ") + name + " is not a whole number of chunks");
        for (std::size_t i = 0; i < bytes.size(); i += CHUNK_SIZE) chunks.push_back(bytes.substr(i, CHUNK_SIZE));
        return chunks;
    };
    if (!arrays.count("mcu")) throw NpyError("firmware file holds no \"mcu\" array");
    return {chunks_of("mcu"), chunks_of("fpga")};
}

void throw_update_broken(UpdateFailure why) {
    throw LinkError(LinkFault::update_broken, update_failure_text(why), {static_cast<double>(why)});
}

FirmwareImage read_firmware(const std::filesystem::path& path) {
    static const NpzMembers members{{"mcu"}, {"fpga"}};
    return firmware_image(read_npz(path, FIRMWARE_MEMBER_LIMIT, &members));
}

// Resends the same packet until the ACK byte arrives. Two limits end the loop: the time since the
// instrument last sent anything, and the number of attempts, in which silent ones count too.
void Zentrel::_send_dfu_packet(char command, std::uint32_t address, std::string_view payload) {
    const std::string packet = create_packet(command, address, payload);
    auto last_heard = std::chrono::steady_clock::now();
    for (int attempt = 0;; ++attempt) {
        _write(packet);
        const std::string answer = _conn ? _conn->read(1) : std::string();
        if (answer.size() == 1 && static_cast<unsigned char>(answer[0]) == ACK) return;
        if (answer.empty()) {
            if (std::chrono::steady_clock::now() - last_heard > UPDATE_SILENCE_LIMIT)
                throw_update_broken(UpdateFailure::silent);
        } else {
            // Any byte, even a refusal, proves the instrument is still there and restarts the
            // silence clock.
            last_heard = std::chrono::steady_clock::now();
        }
        // The text interpreter answering a packet: the instrument has left
        // update mode, and resending cannot help.
        if (answer == "E" && _conn && trim(_conn->read_line(8192)).starts_with("RR"))
            throw_update_broken(UpdateFailure::left_update_mode);
        log_line("NAK " + printable(answer));
        if (attempt + 1 >= _opt.max_packet_resends)
            throw LinkError(
                LinkFault::firmware,
                "Firmware packet not acknowledged after " + std::to_string(_opt.max_packet_resends) + " attempts");
    }
}

void Zentrel::dfu(std::span<double> status) {
    log_line("[BACKEND] DFU");
    // Cell 0 holds the stage, with -1 until the file has been read. Cells 3 and 4, progress and
    // failure reason, are cleared so that values of an earlier run do not linger.
    status[0] = -1;
    status[3] = 0;
    status[4] = 0;
    // No reconnecting during an update: an instrument found again has left
    // update mode, and packets would reach its text interpreter.
    _updating = true;
    // The destructor clears the flag on every way out, exceptions included.
    struct UpdateEnds {
        bool& flag;
        ~UpdateEnds() { flag = false; }
    } update_ends{_updating};
    // The file is read before the first command, so a bad one ends the update with nothing sent.
    const FirmwareImage image = read_firmware(TEMPFILE_NAME);
    const auto& mcu = image.mcu;
    const auto& fpga = image.fpga;
    const double total = static_cast<double>(mcu.size() + fpga.size());
    // E and J have no data of their own, but create_packet insists on a full payload.
    const std::string zeros(CHUNK_SIZE, '\0');

    status[0] = 0;
    _assertq("#" + std::string(DEVICE_TAG) + "P", "OK MCU DFU");
    status[0] = 1;
    _send_dfu_packet('E', 0, zeros);
    status[3] = 0.1;
    status[0] = 2;
    status[1] = static_cast<double>(mcu.size());
    for (std::size_t i = 0; i < mcu.size(); ++i) {
        status[2] = static_cast<double>(i);
        // Both stages share one scale: with 300 MCU and 100 FPGA chunks, MCU chunk 150 shows 0.1 +
        // 0.9 * 150 / 400 = 0.4375. With no chunks neither loop runs, so total is never a zero
        // divisor.
        status[3] = 0.1 + 0.9 * static_cast<double>(i) / total;
        // Chunk 2 goes to 0x08004200.
        _send_dfu_packet('W', BASE_ADDRESS + static_cast<std::uint32_t>(CHUNK_SIZE * i), mcu[i]);
    }
    status[0] = 3;
    _send_dfu_packet('J', 0, zeros);
    _pause(_opt.jump_wait);
    if (!fpga.empty()) {
        _assertq("#" + std::string(DEVICE_TAG) + "F", "OK FPGA DFU");
        status[0] = 4;
        status[1] = static_cast<double>(fpga.size());
        for (std::size_t i = 0; i < fpga.size(); ++i) {
            status[2] = static_cast<double>(i);
            status[3] = 0.1 + 0.9 * static_cast<double>(mcu.size() + i) / total;
            // FPGA chunks go out bare, without address or check byte, and are not resent.
            _write(fpga[i]);
            const std::string echo = _conn ? trim(_conn->read_line(8192)) : std::string();
            // Chunk 3 must be echoed as hexadecimal 300, which is 768. An unreadable echo gives an
            // empty optional, which equals no offset and so fails as well.
            if (parse_chunk_echo(echo) != static_cast<long long>(i * CHUNK_SIZE))
                throw LinkError(LinkFault::firmware, "FPGA chunk " + std::to_string(i) + " echoed '" + echo + "'");
        }
    }
    status[0] = 5;
    status[3] = 1;
}

}  // namespace zn::backend

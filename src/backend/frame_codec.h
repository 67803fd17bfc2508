#pragma once
// The instrument's link as bytes and text, without a port: the CDF request
// and frame, and the other answers the instrument gives. Everything here is
// pure parsing and formatting, so it is tested and fuzzed on its own.

#include "backend/instrument.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zn::backend {

// The instrument's 4-byte maker tag, fixed by its firmware: it ends every CDF
// frame and direct-query answer, begins its USB serial numbers, and is part of
// the firmware-update entry commands.
inline constexpr std::string_view DEVICE_TAG = "VZVA";

// Threshold code of a comparator voltage: (v / 1.5 + 1) * 32768.
double threshold_code(double volts);

struct FrameInfo {
    long long samples = 0, clock_time = 0, cycles = 0, N = 0;
    std::size_t header_length = 0;
};

// "R" + channel mask + low codes + high codes + " 2\r": one CDF request.
std::string cdf_request(long long mask, const std::vector<double>& low_codes, const std::vector<double>& high_codes);

// Parses one CDF frame (header, payload, device tag) for `channels` channels
// of which `enabled` (ascending) were requested; groups of `bytes_per_point`
// bytes; codes converted with the instrument's gains and offsets (mV). The
// result is framed by end points at -1.1 V and 1.1 V.
CdfSet parse_cdf_frame(std::string_view frame, int channels, const std::vector<int>& enabled, int bytes_per_point,
                       std::span<const double> scales, std::span<const double> offsets_mv, FrameInfo* info = nullptr);

// The whole frame's length (header, payload, tag) that a header of
// `header_length` bytes at the start of `head` states, for `per_point` bytes
// per query point; nothing when those bytes are no header.
std::optional<std::size_t> stated_frame_length(std::string_view head, std::size_t header_length, std::size_t per_point);
inline constexpr std::size_t FRAME_HEADER_LENGTHS[] = {34, 35, 36};

// What "^" answers: firmware revision, serial number, then C DC offsets (mV;
// kept plus 1 mV) and C gain factors. MalformedNumberError when a field is
// missing, not a number, or out of range.
struct Identity {
    int firmware_revision = 0;
    long long serial = 0;
    std::vector<double> offsets_mv, scales;
};
Identity parse_identity(std::string_view answer, int channels);

// A direct-query answer: a word, one pair of trigger counts (above, below)
// per channel, the device tag. NoTriggerError for "NO TRIG", LinkError
// without the tag, MalformedNumberError for unreadable or impossible counts.
std::vector<std::pair<double, double>> parse_direct_answer(std::string_view answer, std::size_t channels);

// The chunk offset the instrument echoes (hexadecimal) after an FPGA chunk.
std::optional<long long> parse_chunk_echo(std::string_view line);

}  // namespace zn::backend

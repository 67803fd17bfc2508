/*
 * Translates between numbers and the instrument's requests and answers. cdf_request builds a sweep
 * request, stated_frame_length works out from a header how long the answer will be, and
 * parse_cdf_frame checks the complete frame and turns it into voltages and CDF values. The
 * remaining parsers handle the identity, direct-query counts and firmware echoes. None of them
 * keeps state between calls; input that does not fit ends in an exception or an empty optional.
 */
#include "backend/frame_codec.h"

#include "backend/link_text.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/sample_layout.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zn::backend {

namespace {

// Fields 1 to 4 of a frame header as integers, or nothing when one is not a
// decimal integer.
std::optional<FrameInfo> header_fields(const std::vector<std::string>& fields) {
    FrameInfo fi;
    // Pairs fields 1 to 4 with their targets in header order. The caller must have made sure that
    // there are five fields.
    long long* out[] = {&fi.samples, &fi.clock_time, &fi.cycles, &fi.N};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& f = fields[i + 1];
        const auto r = std::from_chars(f.data(), f.data() + f.size(), *out[i]);
        // The whole field has to be consumed, so "12a" is refused, as is a number too large for
        // the type.
        if (f.empty() || r.ec != std::errc{} || r.ptr != f.data() + f.size()) return std::nullopt;
    }
    return fi;
}

// Two spaces in a row produce an empty field instead of being merged, which changes the field
// count or makes header_fields refuse the header.
std::vector<std::string> split_single_spaces(std::string_view s) {
    std::vector<std::string> out;
    std::size_t b = 0;
    while (true) {
        const auto e = s.find(' ', b);
        out.emplace_back(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
        if (e == std::string_view::npos) break;
        b = e + 1;
    }
    return out;
}

}  // namespace

// Maps -1.5 V to 0, 0 V to 32768 and 0.75 V to 49152. Channel scale and offset are not applied
// here.
double threshold_code(double volts) { return (volts / 1.5 + 1) * 32768; }

// All lower codes come before all upper ones and fractions are cut off: mask 3 with lows 100.9 and
// 200 and highs 300 and 400 gives "R3 100 200 300 400 2\r".
std::string cdf_request(long long mask, const std::vector<double>& low_codes, const std::vector<double>& high_codes) {
    std::string request = "R" + std::to_string(mask);
    for (double lo : low_codes) request += " " + std::to_string(static_cast<long long>(lo));
    for (double hi : high_codes) request += " " + std::to_string(static_cast<long long>(hi));
    return request + " 2\r";
}

std::optional<std::size_t> stated_frame_length(std::string_view head, std::size_t header_length,
                                               std::size_t per_point) {
    // An empty result means that the length cannot be told from these bytes, either because too
    // few have arrived or because the header does not parse at this length.
    if (head.size() < header_length) return std::nullopt;
    const auto fields = split_single_spaces(trim(head.substr(0, header_length)));
    if (fields.size() != 5) return std::nullopt;
    const auto info = header_fields(fields);
    // More points than a slot holds is no frame this program reads.
    if (!info || info->N < 0 || info->N > VT_QUERIES - 2) return std::nullopt;
    // With a 35-byte header, 6 bytes per point and 30 points this is 215 bytes plus the tag. The
    // range check above keeps the product small.
    return header_length + per_point * static_cast<std::size_t>(info->N) + DEVICE_TAG.size();
}

// `enabled` lists the channels in the order their bytes appear within a point, while scales and
// offsets are indexed by channel number. The result has rows for all channels, enabled or not.
CdfSet parse_cdf_frame(std::string_view frame, int channels, const std::vector<int>& enabled, int bpp,
                       std::span<const double> scales, std::span<const double> offsets_mv, FrameInfo* info) {
    if (frame.starts_with("NO TRIG")) throw NoTriggerError();
    if (!frame.ends_with(DEVICE_TAG)) throw LinkError(LinkFault::sentry_missing, "Vizova not found!");
    const std::string_view body = frame.substr(0, frame.size() - DEVICE_TAG.size());
    const std::size_t per_point = enabled.size() * static_cast<std::size_t>(bpp);

    // The header's length is not stated: 34, 35 or 36 bytes, whichever makes
    // the payload fit. A length whose fields are not all integers does not
    // fit either (too long a header takes in payload bytes).
    FrameInfo fi;
    std::string_view payload;
    double expected = 0;  // payload bytes the header's count asks for
    bool parsed = false, found = false;
    for (const std::size_t L : FRAME_HEADER_LENGTHS) {
        const std::string header = trim(body.substr(0, L));
        const auto fields = split_single_spaces(header);
        // A wrong number of fields ends the search at once; only fields that are not integers, or
        // a payload that does not fit, move on to the next length.
        if (fields.size() != 5)
            throw LinkError(LinkFault::prefix_length, "Incorrect prefix length!", {static_cast<double>(fields.size())});
        const auto info_at = header_fields(fields);
        if (!info_at) continue;
        fi = *info_at;
        fi.header_length = L;
        parsed = true;
        // substr throws when it starts past the end, so a body shorter than the header counts as
        // an empty payload.
        payload = body.size() > L ? body.substr(L) : std::string_view{};
        expected = static_cast<double>(per_point) * static_cast<double>(fi.N);
        // A count larger than the payload cannot fit; checked before the
        // multiplication in sizes so a huge count cannot wrap it around.
        if (fi.N < 0 || static_cast<unsigned long long>(fi.N) > payload.size()) continue;
        // The match must be exact: with 12 bytes per point and 30 points the payload is 360 bytes,
        // so a body of 395 bytes fits the 35-byte header.
        if (payload.size() == per_point * static_cast<std::size_t>(fi.N)) {
            found = true;
            break;
        }
    }
    if (!found) {
        log_line(printable(frame));
        // `parsed` separates a header that was unreadable at every length from one whose count
        // disagrees with the payload. In the second case the reported sizes belong to the last
        // length that could be read.
        if (!parsed) throw LinkError(LinkFault::malformed_header, "Malformed frame header!");
        throw LinkError(LinkFault::data_length, "Incorrect data length!",
                        {static_cast<double>(payload.size()), expected});
    }
    // A slot holds the points and the two framing points.
    if (fi.N > VT_QUERIES - 2)
        throw LinkError(LinkFault::too_many_points, "Too many query points in frame!", {static_cast<double>(fi.N)});
    const int N = static_cast<int>(fi.N);

    std::vector<double> v(static_cast<std::size_t>(channels * N)), c(v.size());
    for (int ch = 0; ch < channels; ++ch) {
        const double scale = scales[static_cast<std::size_t>(ch)];
        const double offset = offsets_mv[static_cast<std::size_t>(ch)] * 0.001;
        for (int j = 0; j < N; ++j) {
            // Every channel starts with the voltage of code 0 and a CDF of 1. Enabled channels are
            // overwritten below, so the others keep a flat row with the same number of points.
            v[static_cast<std::size_t>(ch * N + j)] = -1.5 * scale - offset;
            c[static_cast<std::size_t>(ch * N + j)] = 1;
        }
    }
    // Plain char may be signed, which would turn bytes above 127 into negative numbers.
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    for (int j = 0; j < N; ++j) {
        for (std::size_t e = 0; e < enabled.size(); ++e) {
            const int ch = enabled[e];
            const unsigned char* g =
                bytes + static_cast<std::size_t>(j) * per_point + e * static_cast<std::size_t>(bpp);
            // The high byte comes first: 0x80 0x00 is 32768, which is 0 V before the offset.
            const double code = 256.0 * g[0] + g[1];
            // With four bytes per point the fraction has 16 bits, otherwise 8. A single byte of 51
            // is 0.2, which is stored below as a CDF value of 0.8.
            const double p = bpp == 4 ? (256.0 * g[2] + g[3]) / 65535.0 : g[2] / 255.0;
            const std::size_t k = static_cast<std::size_t>(ch * N + j);
            v[k] = 1.5 * (code / 32768 - 1) * scales[static_cast<std::size_t>(ch)] -
                offsets_mv[static_cast<std::size_t>(ch)] * 0.001;
            c[k] = 1 - p;
        }
    }
    // Written only once all checks have passed, so the caller's FrameInfo is unchanged when an
    // exception is thrown.
    if (info) *info = fi;
    CdfSet out = frame_points(channels, N, v, c);
    // 5000 samples over a clock time of 250 give 20; a clock time of zero gives a rate of 0
    // instead of a division by zero.
    out.trigger_rate = fi.clock_time != 0 ? static_cast<double>(fi.samples) / static_cast<double>(fi.clock_time) : 0.0;
    return out;
}

// Expects the revision, the serial number, one offset per channel and then one scale per channel,
// so four channels need ten words. Further words are ignored.
Identity parse_identity(std::string_view answer, int channels) {
    const auto words = split_white(std::string(answer));
    const std::size_t C = static_cast<std::size_t>(channels);
    const std::string quoted = "'" + std::string(answer.substr(0, 200)) + "'";
    if (words.size() < 2 + 2 * C) throw MalformedNumberError("short identity answer: " + quoted);
    // The serial number is kept in a cache cell, a double: no more than 2^53.
    const auto revision = checked_integer(parse_number(words[0]), 0, std::numeric_limits<int>::max());
    const auto serial = checked_integer(parse_number(words[1]), 0, 1LL << 53);
    if (!revision || !serial) throw MalformedNumberError("identity out of range: " + quoted);
    Identity id{static_cast<int>(*revision), *serial, std::vector<double>(C), std::vector<double>(C)};
    for (std::size_t c = 0; c < C; ++c) {
        // The offset is kept one higher than stated, so 12 in the answer becomes 13.
        id.offsets_mv[c] = parse_number(words[2 + c]) + 1;
        id.scales[c] = parse_number(words[2 + C + c]);
        // A gain of zero would divide every threshold code by zero.
        if (!std::isfinite(id.offsets_mv[c]) || !std::isfinite(id.scales[c]) || id.scales[c] == 0)
            throw MalformedNumberError("identity out of range: " + quoted);
    }
    return id;
}

std::vector<std::pair<double, double>> parse_direct_answer(std::string_view answer, std::size_t channels) {
    if (answer.starts_with("NO TRIG")) throw NoTriggerError();
    if (!answer.ends_with(DEVICE_TAG)) throw LinkError(LinkFault::sentry_missing, "Vizova not found!");
    auto words = split_white(std::string(answer));
    if (words.size() < 2) throw MalformedNumberError("empty direct-query answer");
    // The first and last words frame the counts and are dropped. For two channels the words
    // between them, 30 10 5 15, become the pairs (30, 10) and (5, 15).
    words.erase(words.begin());
    words.pop_back();
    if (words.size() < 2 * channels) throw MalformedNumberError("short direct-query answer");
    std::vector<std::pair<double, double>> out;
    for (std::size_t c = 0; c < channels; ++c) {
        const double a = parse_number(words[2 * c]), b = parse_number(words[2 * c + 1]);
        // Two trigger counts: never negative, and not both zero.
        if (!(std::isfinite(a) && std::isfinite(b) && a >= 0 && b >= 0 && a + b > 0))
            throw MalformedNumberError("direct query counted no triggers");
        out.emplace_back(a, b);
    }
    return out;
}

std::optional<long long> parse_chunk_echo(std::string_view line) {
    long long offset = -1;
    // Reads hexadecimal without a prefix: "1a00" gives 6656, while "0x100" is refused because
    // parsing stops at the x.
    const auto r = std::from_chars(line.data(), line.data() + line.size(), offset, 16);
    if (line.empty() || r.ec != std::errc{} || r.ptr != line.data() + line.size()) return std::nullopt;
    return offset;
}

}  // namespace zn::backend

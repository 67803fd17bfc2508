// The instrument-object operations of the device link: settings commands,
// calibration, CDF requests with their chained delays, and the reset.
#include "backend/frame_codec.h"
#include "backend/link_text.h"
#include "backend/zentrel.h"
#include "core/log.h"
#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zn::backend {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLowCode = 10000, kHighCode = 55000;

}  // namespace

void Zentrel::calibrate_timebase() {
    _assertq("C", "OK CAL");
    _pred_t.reset();
}

void Zentrel::set_trigger_level(double volts) {
    _assertq("L" + integer_text(threshold_code(volts + 0.015)), "OK L");
    _trigger_level = volts;
}

void Zentrel::set_trigger_edge(const std::string& edge) {
    _trigger_edge = edge;
    _assertq(edge == "falling" ? "E0" : "E1", "OK E");
}

void Zentrel::set_trigger_holdoff(double ns) {
    if (!(ns >= 40 && ns <= 1e7)) {
        log_line("Invalid holdoff value: " + shortest_text(ns, true));
        return;
    }
    if (ns == _trigger_holdoff && !_force_write) return;
    _assertq("H" + integer_text(ns), "OK H");
    _trigger_holdoff = ns;
}

void Zentrel::set_nmin(double nmin, double nmax, double k) {
    _nmin = round_half_even_ll(nmin);
    _nmax = round_half_even_ll(nmax);
    _k = round_half_even_ll(k);
    _assertq("S" + std::to_string(_nmin), "OK S");
    _assertq("Q" + std::to_string(_k), "OK Q");
    _assertq("$" + std::to_string(_nmax), "OK $");
}

std::string Zentrel::delay_command(double delay) const {
    return "D" + integer_text(delay * 10000) + " " + (fast_mode ? "1" : "0");
}

CdfSet Zentrel::get_cdf(double delay, std::span<const ChannelBounds> bounds, std::optional<double> next_t) {
    // The instrument measures at the delay it holds: after a reopen that is
    // its default, so the point's own delay goes out again first.
    const auto send_delay = [&] { _assertq(delay_command(delay), "OK D"); };
    if (!_pred_t || *_pred_t != delay) send_delay();
    if (_firmware_revision < 14 && (_k > 100 || _nmin > 30000)) return _direct_queries(bounds, send_delay);
    return _get_cdf(bounds, next_t, send_delay);
}

CdfSet Zentrel::get_cdf_unsync(std::optional<std::span<const ChannelBounds>> bounds) {
    const auto free_running = [&] { _assertq("X1", "OK X1"); };
    free_running();
    return _get_cdf(bounds, std::nullopt, free_running);
}

Zentrel::Codes Zentrel::_codes(std::optional<std::span<const ChannelBounds>> bounds) {
    const std::size_t C = static_cast<std::size_t>(_n_channels);
    Codes codes{std::vector<double>(C, kLowCode), std::vector<double>(C, kHighCode)};
    bool all_zero = true;
    if (bounds)
        for (const ChannelBounds& b : *bounds) all_zero &= b.low == 0 && b.high == 0;
    if (bounds && !all_zero) {
        for (std::size_t c = 0; c < C && c < bounds->size(); ++c) {
            auto code = [&](double v) {
                const double vp = (v + _offsets[c] * 0.001) / _scales[c];
                return threshold_code(vp) + 0.5;
            };
            double lo = code((*bounds)[c].low), hi = code((*bounds)[c].high);
            const double r = hi - lo;
            // Jitter the range so successive sweeps query different voltages.
            if (r > 0) {
                lo += std::uniform_real_distribution<double>(-0.05 * r, 0.02 * r)(_rng);
                hi += std::uniform_real_distribution<double>(-0.02 * r, 0.05 * r)(_rng);
            }
            codes.low[c] = lo;
            codes.high[c] = hi;
        }
    }
    for (std::size_t c = 0; c < C; ++c) {
        auto clamp_trunc = [](double v) {
            return std::isnan(v) ? kLowCode : std::trunc(std::clamp(v, kLowCode, kHighCode));
        };
        codes.low[c] = clamp_trunc(codes.low[c]);
        codes.high[c] = clamp_trunc(codes.high[c]);
    }
    return codes;
}

std::string read_cdf_frame(SerialLink& link, std::size_t per_point) {
    // Read exactly what the header states, so a payload that happens to
    // contain the tag is not cut short; the shortest header that makes the
    // frame end in the tag is the one. Nothing past the frame is read.
    std::string frame;
    const auto read_up_to = [&](std::size_t n) {
        while (frame.size() < n) {
            const std::string more = link.read(n - frame.size());
            if (more.empty()) return false;
            frame += more;
        }
        return true;
    };
    // The header a byte at a time: a short answer ("NO TRIG") ends at the tag
    // long before a header's length.
    while (frame.size() < FRAME_HEADER_LENGTHS[0] && !frame.ends_with(DEVICE_TAG)) {
        const std::string byte = link.read(1);
        if (byte.empty()) break;
        frame += byte;
    }
    if (frame.ends_with(DEVICE_TAG)) return frame;
    if (!frame.starts_with("NO TRIG")) {
        for (const std::size_t L : FRAME_HEADER_LENGTHS) {
            if (!read_up_to(L)) break;
            const std::optional<std::size_t> total = stated_frame_length(frame, L, per_point);
            if (!total || *total < frame.size()) continue;
            if (read_up_to(*total) && frame.ends_with(DEVICE_TAG)) return frame;
            if (frame.size() < *total) break;  // the link went quiet
        }
    }
    // No header to go by: up to the tag, as far as it is not read already.
    if (frame.find(DEVICE_TAG) == std::string::npos) frame += link.read_until(DEVICE_TAG);
    return frame;
}

CdfSet Zentrel::_get_cdf(std::optional<std::span<const ChannelBounds>> bounds, std::optional<double> next_t,
                         const std::function<void()>& prepare) {
    Codes codes = _codes(bounds);
    const int C = _n_channels;
    std::vector<int> enabled;
    for (int c = 0; c < C; ++c) {
        const bool on = c == 0 || _api_cache.get(cell::enabled(c)) > 0.5;
        if (on) {
            enabled.push_back(c);
        } else {
            codes.low[static_cast<std::size_t>(c)] = kLowCode;
            codes.high[static_cast<std::size_t>(c)] = kLowCode;
        }
        auto& lo = codes.low[static_cast<std::size_t>(c)];
        lo = std::min(lo, codes.high[static_cast<std::size_t>(c)] - 200);
    }
    if (_firmware_revision < 14) next_t.reset();

    long long mask = 0;
    for (int c : enabled) mask += 1LL << c;
    std::string request = cdf_request(mask, codes.low, codes.high);
    if (next_t) request += delay_command(*next_t) + "\r";

    const auto start = Clock::now();
    _write(request, prepare);
    _pred_t = next_t;  // only now: a reopen during the write voids any prediction
    const std::string frame =
        _conn ? read_cdf_frame(*_conn, enabled.size() * (_firmware_revision >= 14 ? 4u : 3u)) : std::string();

    // The chained delay's answer follows the frame, whatever the frame held.
    auto read_chained_answer = [&] {
        if (!next_t) return;
        const std::string line = _conn ? trim(_conn->read_line(8192)) : std::string();
        if (!line.starts_with("OK D")) _pred_t.reset();
    };
    CdfSet out;
    FrameInfo info;
    try {
        out = parse_cdf_frame(frame, C, enabled, _firmware_revision >= 14 ? 4 : 3, _scales, _offsets, &info);
    } catch (...) {
        read_chained_answer();
        throw;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    char line[200];
    std::snprintf(line, sizeof line, "query took %.5f [%.5f] (%lld, %lld, %zu)\r", took,
                  static_cast<double>(info.cycles) / 96e6, info.samples, info.N, frame.size());
    log_raw(line);
    read_chained_answer();
    return out;
}

void Zentrel::reset_settings() {
    std::string cmd = "R0";
    for (int c = 0; c < _n_channels; ++c) cmd += " 0";
    for (int c = 0; c < _n_channels; ++c) cmd += " 65535";
    cmd += " 1\r";
    _write(cmd);
}

}  // namespace zn::backend

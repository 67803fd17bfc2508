#include "backend/zentrel.h"

#include "core/log.h"
#include "core/npy.h"
#include "core/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <thread>

namespace zn::backend {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLowCode = 10000, kHighCode = 55000;

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    return std::string(s.substr(b, e - b + 1));
}


std::string integer_text(double v) { return std::to_string(round_half_even_ll(v)); }

double parse_number(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) throw MalformedNumberError("invalid number: '" + s + "'");
    return v;
}

// Fields 1 to 4 of a frame header as integers, or nothing when one is not a
// decimal integer.
std::optional<FrameInfo> header_fields(const std::vector<std::string>& fields) {
    FrameInfo fi;
    long long* out[] = {&fi.samples, &fi.clock_time, &fi.cycles, &fi.N};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& f = fields[i + 1];
        const auto r = std::from_chars(f.data(), f.data() + f.size(), *out[i]);
        if (f.empty() || r.ec != std::errc{} || r.ptr != f.data() + f.size()) return std::nullopt;
    }
    return fi;
}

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

std::vector<std::string> split_white(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Bytes as a printable text for the log.
std::string printable(std::string_view bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// Framing points at -1.1 V and 1.1 V around each channel's measured points.
CdfSet frame_points(int channels, int n, const std::vector<double>& v, const std::vector<double>& c) {
    CdfSet out;
    out.channels = channels;
    out.m = n + 2;
    out.v.resize(static_cast<std::size_t>(channels * out.m));
    out.cdf.resize(out.v.size());
    for (int ch = 0; ch < channels; ++ch) {
        auto ov = out.v_row(ch);
        auto oc = out.cdf_row(ch);
        const double* sv = v.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(n);
        const double* sc = c.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(n);
        ov[0] = -1.1;
        ov[static_cast<std::size_t>(n) + 1] = 1.1;
        std::copy(sv, sv + n, ov.begin() + 1);
        std::copy(sc, sc + n, oc.begin() + 1);
        oc[0] = n > 0 ? sc[0] : 0;
        oc[static_cast<std::size_t>(n) + 1] = n > 0 ? sc[n - 1] : 0;
    }
    return out;
}

}  // namespace

bool is_instrument_port(const PortInfo& p) {
    return p.has_usb_ids && p.vendor_id == USB_VENDOR_ID && p.product_id == USB_PRODUCT_ID &&
           p.serial_number.starts_with(DEVICE_TAG);
}

std::string probe_identity(SerialSystem& system, const std::string& path) {
    auto link = system.open(path, BAUD_RATE, std::chrono::milliseconds(100));
    link->write("\r");
    link->read(8192);
    link->write("*IDN?\r");
    return trim(link->read(8192));
}

double threshold_code(double volts) { return (volts / 1.5 + 1) * 32768; }

std::string create_packet(char command, std::uint32_t address, std::string_view payload) {
    if (payload.size() != CHUNK_SIZE) throw std::invalid_argument("firmware packet payload must be 256 bytes");
    std::string p;
    p.reserve(262);
    p += command;
    for (int shift = 24; shift >= 0; shift -= 8) p += static_cast<char>((address >> shift) & 0xFF);
    p += payload;
    unsigned char check = 0;
    for (char c : p) check ^= static_cast<unsigned char>(c);
    p += static_cast<char>(check);
    return p;
}

std::string cdf_request(long long mask, const std::vector<double>& low_codes, const std::vector<double>& high_codes) {
    std::string request = "R" + std::to_string(mask);
    for (double lo : low_codes) request += " " + std::to_string(static_cast<long long>(lo));
    for (double hi : high_codes) request += " " + std::to_string(static_cast<long long>(hi));
    return request + " 2\r";
}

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
    for (std::size_t L : {34u, 35u, 36u}) {
        const std::string header = trim(body.substr(0, L));
        const auto fields = split_single_spaces(header);
        if (fields.size() != 5)
            throw LinkError(LinkFault::prefix_length, "Incorrect prefix length!", {static_cast<double>(fields.size())});
        const auto info_at = header_fields(fields);
        if (!info_at) continue;
        fi = *info_at;
        fi.header_length = L;
        parsed = true;
        payload = body.size() > L ? body.substr(L) : std::string_view{};
        expected = static_cast<double>(per_point) * static_cast<double>(fi.N);
        // A count larger than the payload cannot fit; checked before the
        // multiplication in sizes so a huge count cannot wrap it around.
        if (fi.N < 0 || static_cast<unsigned long long>(fi.N) > payload.size()) continue;
        if (payload.size() == per_point * static_cast<std::size_t>(fi.N)) {
            found = true;
            break;
        }
    }
    if (!found) {
        log_line(printable(frame));
        if (!parsed) throw LinkError(LinkFault::malformed_header, "Malformed frame header!");
        throw LinkError(LinkFault::data_length, "Incorrect data length!", {static_cast<double>(payload.size()), expected});
    }
    // A slot holds the points and the two framing points.
    if (fi.N > VT_QUERIES - 2) throw LinkError(LinkFault::too_many_points, "Too many query points in frame!", {static_cast<double>(fi.N)});
    const int N = static_cast<int>(fi.N);

    std::vector<double> v(static_cast<std::size_t>(channels * N)), c(v.size());
    for (int ch = 0; ch < channels; ++ch) {
        const double scale = scales[static_cast<std::size_t>(ch)];
        const double offset = offsets_mv[static_cast<std::size_t>(ch)] * 0.001;
        for (int j = 0; j < N; ++j) {
            v[static_cast<std::size_t>(ch * N + j)] = -1.5 * scale - offset;
            c[static_cast<std::size_t>(ch * N + j)] = 1;
        }
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    for (int j = 0; j < N; ++j) {
        for (std::size_t e = 0; e < enabled.size(); ++e) {
            const int ch = enabled[e];
            const unsigned char* g = bytes + static_cast<std::size_t>(j) * per_point + e * static_cast<std::size_t>(bpp);
            const double code = 256.0 * g[0] + g[1];
            const double p = bpp == 4 ? (256.0 * g[2] + g[3]) / 65535.0 : g[2] / 255.0;
            const std::size_t k = static_cast<std::size_t>(ch * N + j);
            v[k] = 1.5 * (code / 32768 - 1) * scales[static_cast<std::size_t>(ch)] -
                   offsets_mv[static_cast<std::size_t>(ch)] * 0.001;
            c[k] = 1 - p;
        }
    }
    if (info) *info = fi;
    CdfSet out = frame_points(channels, N, v, c);
    out.trigger_rate = fi.clock_time != 0 ? static_cast<double>(fi.samples) / static_cast<double>(fi.clock_time) : 0.0;
    return out;
}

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
    const auto r = std::from_chars(line.data(), line.data() + line.size(), offset, 16);
    if (line.empty() || r.ec != std::errc{} || r.ptr != line.data() + line.size()) return std::nullopt;
    return offset;
}

FirmwareImage firmware_image(const std::map<std::string, NpyArray>& arrays) {
    auto chunks_of = [&](const char* name) {
        std::vector<std::string> chunks;
        const auto it = arrays.find(name);
        if (it == arrays.end()) return chunks;
        if (it->second.item_size() != 1) throw NpyError(std::string("firmware array ") + name + " is not of bytes");
        const std::string& bytes = it->second.data;
        if (bytes.size() % CHUNK_SIZE != 0)
            throw NpyError(std::string("firmware array ") + name + " is not a whole number of chunks");
        for (std::size_t i = 0; i < bytes.size(); i += CHUNK_SIZE) chunks.push_back(bytes.substr(i, CHUNK_SIZE));
        return chunks;
    };
    if (!arrays.count("mcu")) throw NpyError("firmware file holds no \"mcu\" array");
    return {chunks_of("mcu"), chunks_of("fpga")};
}

Zentrel::Zentrel(std::string port, SampleCache cache, int channels, ZentrelOptions options)
    : _port(std::move(port)),
      _n_channels(channels),
      _api_cache(cache),
      _system(options.system ? *options.system : qt_serial_system()),
      _opt(std::move(options)),
      _rng(_opt.seed ? *_opt.seed : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()) {
    _init_conn();
    _force_write = false;
    _read_identity();
}

void Zentrel::_check_abort() const {
    if (_opt.should_abort && _opt.should_abort()) throw CloseRequested();
}

void Zentrel::_pause(std::chrono::milliseconds d) const {
    // Sleep in short steps so a close request is noticed promptly.
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
        _check_abort();
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(50)));
    }
}

void Zentrel::_read_identity() {
    const Identity id = parse_identity(_query("^"), _n_channels);
    _firmware_revision = id.firmware_revision;
    _serial = id.serial;
    _offsets = id.offsets_mv;
    _scales = id.scales;
    log_line("Device initialized (FW Revision " + std::to_string(_firmware_revision) + ").");
    fast_mode = false;
    _pred_t.reset();
}

bool Zentrel::_init_conn() {
    bool retrying = false;
    while (true) {
        _check_abort();
        log_line("[SERIAL] Establishing connection to " + _port);
        try {
            _conn.reset();
            _opening = true;
            _conn = _system.open(_port, BAUD_RATE, _opt.read_timeout);
            _pause(_opt.open_settle);
            _conn->discard_input();
            _conn->discard_output();
            _init_handshake();
            _opening = false;
            // Whatever the instrument was told for the next request is gone
            // with the old link.
            _pred_t.reset();
            log_line("[SERIAL] Established connection.");
            if (retrying) log_line("[SERIAL] Success!");
            return true;
        } catch (const CloseRequested&) {
            _opening = false;
            throw;
        } catch (const std::exception& e) {
            _opening = false;
            log_line(std::string("[SERIAL] Reconnect failed, searching... ") + e.what());
        }
        std::optional<std::string> found;
        for (const PortInfo& p : _system.list_ports()) {
            if (is_instrument_port(p)) {
                found = p.path;
                break;
            }
        }
        if (!found) {
            log_line("[SERIAL] No device found...");
            _pause(_opt.none_found_wait);
            return false;
        }
        _port = *found;
        log_line("[SERIAL] Found device on " + _port);
        _pause(_opt.found_settle);
        log_line("[SERIAL] Attempting reconnect...");
        retrying = true;
    }
}

void Zentrel::_init_handshake() {
    _assertq("T0", "POST passed");
    calibrate_timebase();
    log_line("[SERIAL] POST passed");
    _force_write = true;
    set_trigger_holdoff(_trigger_holdoff);
    set_trigger_edge(_trigger_edge);
    set_trigger_level(_trigger_level);
    _assertq("%10000", "OK 0.01");
    _force_write = false;
    log_line("[SERIAL] Initialized.");
}

void Zentrel::_write(std::string_view bytes, const std::function<void()>& after_reopen) {
    // A failed write means the link broke: open it again (searching other
    // ports if needed) and repeat, until it goes through or the sampler
    // closes. The first attempt is made even while closing, so the reset
    // at exit still reaches a connected instrument.
    for (bool first = true;; first = false) {
        if (!first) _check_abort();
        try {
            if (!_conn) throw SerialError("serial port is not open");
            _conn->write(bytes);
            return;
        } catch (const SerialError&) {
            if (_opening) throw;
            if (_init_conn() && after_reopen) after_reopen();
        }
    }
}

std::string Zentrel::_query(std::string_view command) {
    try {
        if (!_conn) throw SerialError("serial port is not open");
        _conn->discard_input();
    } catch (const SerialError& e) {
        log_line(e.what());
        if (_opening) throw;
        _init_conn();
    }
    _write(std::string(command) + "\r");
    if (!_conn) return {};
    return trim(_conn->read_line(8192));
}

void Zentrel::_assertq(std::string_view command, std::string_view expected) {
    const std::string answer = _query(command);
    if (!answer.starts_with(expected))
        // The instrument names a delay it cannot reach; the sampler skips that point.
        throw LinkError(answer.find("Delay underflow") != std::string::npos ? LinkFault::delay_underflow : LinkFault::rejected,
                        std::string(command) + ": " + answer + " (expected " + std::string(expected) + ")");
}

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
        auto clamp_trunc = [](double v) { return std::isnan(v) ? kLowCode : std::trunc(std::clamp(v, kLowCode, kHighCode)); };
        codes.low[c] = clamp_trunc(codes.low[c]);
        codes.high[c] = clamp_trunc(codes.high[c]);
    }
    return codes;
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
    const std::string frame = _conn ? _conn->read_until(DEVICE_TAG) : std::string();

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

std::vector<std::pair<double, double>> Zentrel::_direct_request(const std::vector<long long>& codes,
                                                               const std::function<void()>& prepare) {
    std::string request = "@";
    for (std::size_t i = 0; i < codes.size(); ++i) request += (i ? " " : "") + std::to_string(codes[i]);
    request += "\r";
    _write(request, prepare);
    return parse_direct_answer(_conn ? _conn->read_until(DEVICE_TAG) : std::string(), codes.size());
}

CdfSet Zentrel::_direct_queries(std::optional<std::span<const ChannelBounds>> bounds,
                                const std::function<void()>& prepare) {
    const Codes codes = _codes(bounds);
    const std::size_t C = static_cast<std::size_t>(_n_channels);
    std::vector<std::vector<long long>> code(C);
    std::vector<std::vector<double>> cdf(C);
    auto ask = [&](const std::vector<long long>& request) {
        std::vector<double> values;
        for (const auto& [a, b] : _direct_request(request, prepare)) values.push_back(b / (a + b));
        return values;
    };
    std::vector<long long> lows(C), highs(C);
    for (std::size_t c = 0; c < C; ++c) {
        lows[c] = static_cast<long long>(codes.low[c]);
        highs[c] = static_cast<long long>(codes.high[c]);
    }
    const auto lo_cdf = ask(lows);
    const auto hi_cdf = ask(highs);
    for (std::size_t c = 0; c < C; ++c) {
        code[c] = {lows[c], highs[c]};
        cdf[c] = {lo_cdf[c], hi_cdf[c]};
    }
    for (long long step = 0; step < _k - 2; ++step) {
        std::vector<long long> request(C);
        for (std::size_t c = 0; c < C; ++c) {
            std::size_t best = 0;
            double best_product = -INFINITY;
            for (std::size_t j = 0; j + 1 < code[c].size(); ++j) {
                const long long width = code[c][j + 1] - code[c][j];
                const double product = width > 200 ? (cdf[c][j + 1] - cdf[c][j]) * static_cast<double>(width) : 0.0;
                if (product > best_product) {
                    best_product = product;
                    best = j;
                }
            }
            request[c] = (code[c][best] + code[c][best + 1]) / 2;
        }
        const auto values = ask(request);
        for (std::size_t c = 0; c < C; ++c) {
            const auto at = std::lower_bound(code[c].begin(), code[c].end(), request[c]) - code[c].begin();
            code[c].insert(code[c].begin() + at, request[c]);
            cdf[c].insert(cdf[c].begin() + at, values[c]);
        }
    }
    const int n = static_cast<int>(code[0].size());
    if (n > VT_QUERIES - 2) throw LinkError(LinkFault::too_many_points, "Too many query points!", {static_cast<double>(n)});
    std::vector<double> v(C * static_cast<std::size_t>(n)), c_out(v.size());
    for (std::size_t c = 0; c < C; ++c) {
        for (int j = 0; j < n; ++j) {
            const std::size_t k = c * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
            v[k] = (static_cast<double>(code[c][static_cast<std::size_t>(j)]) / 65535 * 3 - 1.5) * _scales[c] -
                   _offsets[c] * 0.001;
            c_out[k] = cdf[c][static_cast<std::size_t>(j)];
        }
    }
    CdfSet out = frame_points(_n_channels, n, v, c_out);
    out.trigger_rate = 10;
    return out;
}

void Zentrel::reset_settings() {
    std::string cmd = "R0";
    for (int c = 0; c < _n_channels; ++c) cmd += " 0";
    for (int c = 0; c < _n_channels; ++c) cmd += " 65535";
    cmd += " 1\r";
    _write(cmd);
}

void Zentrel::_send_dfu_packet(char command, std::uint32_t address, std::string_view payload) {
    const std::string packet = create_packet(command, address, payload);
    for (int attempt = 0;; ++attempt) {
        _write(packet);
        const std::string answer = _conn ? _conn->read(1) : std::string();
        if (answer.size() == 1 && static_cast<unsigned char>(answer[0]) == ACK) return;
        log_line("NAK " + printable(answer));
        if (attempt + 1 >= _opt.max_packet_resends)
            throw LinkError(LinkFault::firmware, "Firmware packet not acknowledged after " + std::to_string(_opt.max_packet_resends) +
                            " attempts");
    }
}

void Zentrel::dfu(std::span<double> status) {
    log_line("[BACKEND] DFU");
    status[0] = -1;
    status[3] = 0;
    const FirmwareImage image = firmware_image(read_npz(TEMPFILE_NAME, FIRMWARE_MEMBER_LIMIT));
    const auto& mcu = image.mcu;
    const auto& fpga = image.fpga;
    const double total = static_cast<double>(mcu.size() + fpga.size());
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
        status[3] = 0.1 + 0.9 * static_cast<double>(i) / total;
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
            _write(fpga[i]);
            const std::string echo = _conn ? trim(_conn->read_line(8192)) : std::string();
            if (parse_chunk_echo(echo) != static_cast<long long>(i * CHUNK_SIZE))
                throw LinkError(LinkFault::firmware, "FPGA chunk " + std::to_string(i) + " echoed '" + echo + "'");
        }
    }
    status[0] = 5;
    status[3] = 1;
}

}  // namespace zn::backend

/*
 * Plays the instrument's side of the serial protocol on the master end of a pseudo-terminal, from
 * one background thread. That thread gathers bytes in one buffer and cuts them, according to the
 * current mode, into text commands, 262-byte update packets or 256-byte FPGA chunks. Text commands
 * change the simulated settings or trigger an answer, and measurements are computed from a known
 * normal signal at the current delay. One mutex guards the port, the mode and the recorded
 * traffic; while the thread runs, the private helpers rely on their caller holding it. Unplugging
 * closes the pair, and replugging opens one under a different path.
 */
#include "fake_instrument.h"

#include "backend/zentrel.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace zn::backend::testing {

namespace {

// Steady time, so a pending replug deadline is not moved by changes to the wall clock.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Probability that a normal sample lies below v: 0.5 at the mean, about 0.84 one sd above it.
double normal_cdf(double v, double mean, double sd) { return 0.5 * (1 + std::erf((v - mean) / (sd * std::sqrt(2.0)))); }

// Reads until the first token that is not a number, without reporting an error: "30 12x 5" gives
// 30 and 12, empty text gives an empty vector.
std::vector<long long> integers(const std::string& text) {
    std::istringstream in(text);
    std::vector<long long> out;
    for (long long v; in >> v;) out.push_back(v);
    return out;
}

}  // namespace

// The port opens before the thread starts, so no lock is needed here and path() is valid as soon
// as construction ends.
FakeInstrument::FakeInstrument(int channels, int firmware) : _channels(channels), _firmware(firmware) {
    open_pty();
    _thread = std::thread([this] { run(); });
}

// The thread must be joined first: it uses the descriptors, and after the join they can be closed
// without the lock.
FakeInstrument::~FakeInstrument() {
    _stop = true;
    _thread.join();
    close_pty();
    for (int fd : _blockers) ::close(fd);
}

void FakeInstrument::open_pty() {
    _master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (_master < 0 || ::grantpt(_master) != 0 || ::unlockpt(_master) != 0) throw std::runtime_error("no pty");
    _path = ::ptsname(_master);
    // Keep one end of the slave open in raw mode, so the line discipline
    // neither echoes nor translates before the link configures the port.
    _slave = ::open(_path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(_slave, TCSANOW, &t);
    // A partial command or an unfinished update does not survive a replug. Other settings, such as
    // _k, do.
    _in.clear();
    _mode = Mode::Text;
}

void FakeInstrument::close_pty() {
    // Counted only if a port was open, so closing twice is one unplug. The count rises before the
    // descriptor closes, so a UsbLikeLink already refuses writes by the time the port is gone.
    if (_master >= 0) ++_generation;
    if (_master >= 0) ::close(_master);
    if (_slave >= 0) ::close(_slave);
    _master = _slave = -1;
}

// Keeps returning the last path while unplugged; plugged() tells whether it is live.
std::string FakeInstrument::path() const {
    std::lock_guard lock(_mutex);
    return _path;
}

bool FakeInstrument::plugged() const {
    std::lock_guard lock(_mutex);
    return _master >= 0;
}

void FakeInstrument::unplug() {
    std::lock_guard lock(_mutex);
    close_pty();
}

// Takes the lock itself, so it must not be called with _mutex held; run() calls it before locking.
void FakeInstrument::replug() {
    std::lock_guard lock(_mutex);
    const std::string old = _path;
    close_pty();
    // The instrument comes back on another path, and something silent sits
    // on the old one, so the link has to search for it.
    _delay = kPowerOnDelay;
    open_pty();
    // The system may hand out the number just freed. Keeping that master open in _blockers
    // reserves the old path, so a further attempt has to get a different one. The blockers stay
    // open until destruction.
    while (_path == old) {
        _blockers.push_back(_master);
        if (_slave >= 0) ::close(_slave);
        _master = _slave = -1;
        open_pty();
    }
}

void FakeInstrument::unplug_for(int ms) {
    std::lock_guard lock(_mutex);
    close_pty();
    // Only a deadline is stored; run() does the replug on its next pass, a few milliseconds late
    // at most when idle.
    _replug_at_ms = now_ms() + ms;
}

void FakeInstrument::set_identity(std::string answer) {
    std::lock_guard lock(_mutex);
    _identity = std::move(answer);
}

std::vector<double> FakeInstrument::measured_delays() const {
    std::lock_guard lock(_mutex);
    return _measured_delays;
}

std::vector<std::string> FakeInstrument::commands() const {
    std::lock_guard lock(_mutex);
    return _commands;
}

void FakeInstrument::clear_commands() {
    std::lock_guard lock(_mutex);
    _commands.clear();
}

void FakeInstrument::clear_packets() {
    std::lock_guard lock(_mutex);
    _packets.clear();
}

std::vector<std::string> FakeInstrument::packets() const {
    std::lock_guard lock(_mutex);
    return _packets;
}

std::vector<std::string> FakeInstrument::fpga_chunks() const {
    std::lock_guard lock(_mutex);
    return _fpga;
}

void FakeInstrument::vanish_on(const std::string& prefix, int return_after_ms) {
    std::lock_guard lock(_mutex);
    _vanish_on = prefix;
    _return_after_ms = return_after_ms;
}

// The callback runs with _mutex held, so it must not call methods that lock, such as packets() or
// unplug(). The atomic fault settings can be changed from it.
void FakeInstrument::on_packet(std::function<void(const std::string&)> f) {
    std::lock_guard lock(_mutex);
    _on_packet = std::move(f);
}

// Repeats after partial writes and silently drops the rest if the port fails, as bytes sent to a
// removed device would be lost.
void FakeInstrument::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && _master >= 0) {
        const ssize_t n = ::write(_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void FakeInstrument::run() {
    char buf[4096];
    while (!_stop) {
        // Zero means that no replug is pending. It is cleared first so that one deadline gives one
        // replug.
        if (_replug_at_ms && now_ms() >= _replug_at_ms) {
            _replug_at_ms = 0;
            replug();
        }
        int fd;
        {
            std::lock_guard lock(_mutex);
            fd = _master;
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Waits without the lock so that tests can unplug or inspect meanwhile; the 10 ms limit
        // lets the loop notice _stop and deadlines.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        std::lock_guard lock(_mutex);
        // The port may have been closed or replaced during the wait, in which case the poll result
        // belongs to the old one.
        if (_master != fd) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) continue;
        _in.append(buf, static_cast<std::size_t>(n));
        // One read may hold several commands, or a mode switch followed by its data, so the mode
        // is checked anew for each unit. Incomplete units stay in _in for the next read.
        while (_master >= 0) {
            if (_mode == Mode::Packets) {
                if (_in.size() < 262) break;
                const std::string packet = _in.substr(0, 262);
                _in.erase(0, 262);
                _packets.push_back(packet);
                if (_on_packet) _on_packet(packet);
                // Refused packets count too, since each arrival is recorded before it is answered.
                // Here the port closes with no answer to the packet.
                if (static_cast<int>(_packets.size()) == unplug_after_packets) {
                    close_pty();
                    break;
                }
                // With naks at 1, the first packet gets 0x00 and its repeat gets ACK, leaving two
                // entries in _packets. A refused packet never ends the update mode, even if it
                // starts with 'J'.
                if (naks > 0) {
                    --naks;
                    send(std::string(1, '\0'));
                    continue;
                }
                send(std::string(1, static_cast<char>(ACK)));
                if (packet[0] == 'J' || static_cast<int>(_packets.size()) == leave_update_after) _mode = Mode::Text;
            } else if (_mode == Mode::Fpga) {
                if (_in.size() < 256) break;
                _fpga.push_back(_in.substr(0, 256));
                _in.erase(0, 256);
                char line[32];
                // Answers with the chunk's byte offset in hex: 0, 100, 200 for the first three.
                std::snprintf(line, sizeof line, "%x\r\n", _fpga_seen * 256);
                send(line);
                if (++_fpga_seen >= fpga_expected) _mode = Mode::Text;
            } else {
                const auto cr = _in.find('\r');
                if (cr == std::string::npos) break;
                const std::string command = _in.substr(0, cr);
                _in.erase(0, cr + 1);
                _commands.push_back(command);
                // Works once, as the prefix is cleared. The command is already recorded but gets
                // no answer.
                if (!_vanish_on.empty() && command.starts_with(_vanish_on)) {
                    _vanish_on.clear();
                    close_pty();
                    if (_return_after_ms >= 0) _replug_at_ms = now_ms() + _return_after_ms;
                    break;
                }
                handle(command);
            }
        }
    }
}

// Gets one command without its carriage return. Exact matches come first, because the switch below
// looks only at the first letter.
void FakeInstrument::handle(const std::string& c) {
    const std::string tag(DEVICE_TAG);
    if (c == "*IDN?") return send("Zentrel 7410 Sampling Oscilloscope\r\n");
    if (c.empty()) return;
    if (c == "T0") return send(post_fails ? "POST failed\r\n" : "POST passed\r\n");
    if (c == "C") return send("OK CAL\r\n");
    if (c == "%10000") return send("OK 0.01\r\n");
    if (c == "^") {
        // A set identity replaces the whole answer; otherwise all offsets come first, then all
        // gains, one of each per channel.
        if (!_identity.empty()) return send(_identity + "\r\n");
        std::string answer = std::to_string(_firmware) + " 1234";
        for (int i = 0; i < _channels; ++i) answer += " " + std::to_string(offsets_mv[static_cast<std::size_t>(i)]);
        for (int i = 0; i < _channels; ++i) answer += " " + std::to_string(gains[static_cast<std::size_t>(i)]);
        return send(answer + "\r\n");
    }
    if (c == "#" + tag + "P") {
        if (refuse_dfu) return send("ERR DFU\r\n");
        _mode = Mode::Packets;
        return send("OK MCU DFU\r\n");
    }
    if (c == "#" + tag + "F") {
        _mode = Mode::Fpga;
        _fpga_seen = 0;
        return send("OK FPGA DFU\r\n");
    }
    if (c == "X1") {
        _free_running = true;
        return send("OK X1\r\n");
    }
    const char kind = c[0];
    const std::string rest = c.substr(1);
    switch (kind) {
        case 'H':
            return send("OK H\r\n");
        case 'E':
            return send("OK E\r\n");
        case 'L':
            return send("OK L\r\n");
        case 'S':
            return send("OK S\r\n");
        case '$':
            return send("OK $\r\n");
        case 'Q':
            _k = std::stoll(rest);
            return send("OK Q\r\n");
        case 'D': {
            const auto v = integers(rest);
            // The argument is in ten-thousandths of a nanosecond: D115000 sets 11.5 ns.
            const double delay = static_cast<double>(v.at(0)) / 10000;
            // A refused delay leaves the previous one in force, whereas bad_delay_answer reports
            // an error although the new delay was taken.
            if (delay < underflow_below) return send("ERR Delay underflow\r\n");
            _delay = delay;
            return send(bad_delay_answer ? "ERR busy\r\n" : "OK D\r\n");
        }
        case 'R': {
            const auto v = integers(rest);
            if (v.at(0) == 0) return;  // the reset command: no answer
            const auto n = static_cast<std::size_t>(_channels);
            // Thresholds are sent for every channel, whatever the mask: with four channels, items
            // 1 to 4 are the lows and 5 to 8 the highs.
            const std::vector<long long> lows(v.begin() + 1, v.begin() + 1 + static_cast<long>(n));
            const std::vector<long long> highs(v.begin() + 1 + static_cast<long>(n),
                                               v.begin() + 1 + 2 * static_cast<long>(n));
            // X1 lets exactly one frame through without a trigger; such a frame is left out of
            // _measured_delays.
            if (no_trigger && !_free_running) return send("NO TRIG" + tag);
            if (!_free_running) _measured_delays.push_back(_delay);
            send(frame(v[0], lows, highs));
            _free_running = false;
            return;
        }
        case '@': {
            if (no_trigger) return send("NO TRIG" + tag);
            return send(direct(integers(rest)));
        }
        default:
            return send("ERR unknown\r\n");
    }
}

// Builds N groups, each holding the enabled channels in ascending order: a two-byte threshold
// code, high byte first, then the probability in two bytes or, before firmware 14, one. Eight
// channels with N = 30 give 30 * 8 * 4 = 960 bytes.
std::string FakeInstrument::frame(long long mask, const std::vector<long long>& lows,
                                  const std::vector<long long>& highs) {
    const long long N = _k;
    const int bpp = _firmware >= 14 ? 4 : 3;
    std::string payload;
    for (long long j = 0; j < N; ++j) {
        for (int ch = 0; ch < _channels; ++ch) {
            if (!(mask & (1LL << ch))) continue;
            const auto lo = static_cast<double>(lows[static_cast<std::size_t>(ch)]);
            const auto hi = static_cast<double>(highs[static_cast<std::size_t>(ch)]);
            // Spaces the codes evenly from lo at j = 0 to hi at the last group, so N must be at
            // least 2.
            const long long code = std::llround(lo + (hi - lo) * static_cast<double>(j) / static_cast<double>(N - 1));
            // Code 32768 is 0 V and 49152 is 0.75 V before correction; a gain of 1 and an offset
            // of 1 mV make the latter 0.749 V.
            const double volts = 1.5 * (static_cast<double>(code) / 32768 - 1) * gains[static_cast<std::size_t>(ch)] -
                offsets_mv[static_cast<std::size_t>(ch)] * 0.001;
            const double mean = _free_running ? 0.0 : centre(ch, _delay);
            // The share of samples above the threshold, so it falls from 1 towards 0 as the codes
            // rise.
            const double p = 1 - normal_cdf(volts, mean, _free_running ? 0.2 : kSigma);
            payload += static_cast<char>((code >> 8) & 0xFF);
            payload += static_cast<char>(code & 0xFF);
            if (bpp == 4) {
                const long long q = std::llround(p * 65535);
                payload += static_cast<char>((q >> 8) & 0xFF);
                payload += static_cast<char>(q & 0xFF);
            } else {
                payload += static_cast<char>(std::llround(p * 255));
            }
        }
    }
    // Overwrites bytes instead of inserting them, so the length stays right and only a reader that
    // searches for the tag is misled.
    if (tag_in_payload && payload.size() >= DEVICE_TAG.size()) payload.replace(0, DEVICE_TAG.size(), DEVICE_TAG);
    payload.append(static_cast<std::size_t>(std::max(0, payload_extra.load())), '\x7f');
    // Fields right-aligned in the header, which ends with a line break.
    std::string header = "1 4096 205 123456 " + std::to_string(N) + "\r\n";
    // With N = 30 the text is 22 characters, so a header_length of 34 puts 12 spaces in front. A
    // smaller setting never shortens it.
    header.insert(0, static_cast<std::size_t>(std::max<int>(0, header_length - static_cast<int>(header.size()))), ' ');
    return header + payload + (drop_tag ? std::string() : std::string(DEVICE_TAG));
}

// Answers one pair per code, counts out of 1000 above and then below the threshold; a threshold at
// the signal's centre gives "500 500".
std::string FakeInstrument::direct(const std::vector<long long>& codes) {
    std::string answer = "OK";
    for (std::size_t ch = 0; ch < codes.size(); ++ch) {
        // Here the full range 0 to 65535 spans -1.5 V to 1.5 V, a slightly different scale from
        // the one in frame().
        const double volts = (static_cast<double>(codes[ch]) / 65535 * 3 - 1.5) * gains[ch] - offsets_mv[ch] * 0.001;
        const long long below = std::llround(1000 * normal_cdf(volts, centre(static_cast<int>(ch), _delay), kSigma));
        answer += " " + std::to_string(1000 - below) + " " + std::to_string(below);
    }
    return answer + " " + std::string(DEVICE_TAG);
}

}  // namespace zn::backend::testing

#pragma once
// A stand-in instrument on a pseudo-terminal: it answers the device link's
// commands as the instrument does, measures a known signal, and can be told
// to misbehave or to vanish.

#include "backend/serial.h"
#include "backend/zentrel.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zn::backend::testing {

class FakeInstrument {
public:
    explicit FakeInstrument(int channels = 4, int firmware = 14);
    ~FakeInstrument();
    FakeInstrument(const FakeInstrument&) = delete;
    FakeInstrument& operator=(const FakeInstrument&) = delete;

    std::string path() const;
    bool plugged() const;
    int generation() const { return _generation; }  // counts unplugs
    void unplug();                                  // the port vanishes
    void replug();                                  // it comes back on a new path, at its power-on delay
    // Gone now, back on a new path after `ms`.
    void unplug_for(int ms);
    // What "^" answers instead of the usual identity.
    void set_identity(std::string answer);
    // The delay the instrument measures at when none was sent since it came up.
    static constexpr double kPowerOnDelay = 0;
    // Delays (ns) at which triggered frames were measured, in order.
    std::vector<double> measured_delays() const;

    std::vector<std::string> commands() const;  // text commands in order
    void clear_commands();
    void clear_packets();
    std::vector<std::string> packets() const;      // firmware packets received
    std::vector<std::string> fpga_chunks() const;  // raw FPGA chunks received

    // The signal: channel c at delay t (ns) is normal with this centre.
    static double centre(int channel, double t) { return 0.3 * std::sin(2 * M_PI * t / 10) + 0.02 * channel; }
    static constexpr double kSigma = 0.02;
    // What "^" reports.
    std::vector<double> offsets_mv{1.0, 2.0, -1.0, 0.5, 0, 0, 0, 0};
    std::vector<double> gains{1, 1, 1, 1, 1, 1, 1, 1};

    // Faults.
    std::atomic<int> header_length{34};
    std::atomic<int> payload_extra{0};
    std::atomic<bool> no_trigger{false};
    std::atomic<bool> drop_tag{false};
    // The first group's bytes spell the device tag.
    std::atomic<bool> tag_in_payload{false};
    // The self test answers "POST failed".
    std::atomic<bool> post_fails{false};
    // After this many update packets it is back in normal operation (as after
    // a replug) and reads whatever comes as text commands; -1: never.
    std::atomic<int> leave_update_after{-1};
    // The port vanishes right after this many update packets arrived (-1: never).
    std::atomic<int> unplug_after_packets{-1};
    std::atomic<bool> bad_delay_answer{false};  // the chained "D" answers with an error
    std::atomic<double> underflow_below{0};     // delays (ns) below this are refused
    std::atomic<int> naks{0};                   // packets to answer with 0x00 first
    std::atomic<int> fpga_expected{0};
    std::atomic<bool> refuse_dfu{false};  // the update mode's entry command is refused
    // Vanish without answering on the first command that starts with
    // `prefix`; come back after `return_after_ms` on a new path (never if negative).
    void vanish_on(const std::string& prefix, int return_after_ms);
    // Called (in the fake's thread) with each firmware packet as it arrives.
    void on_packet(std::function<void(const std::string&)> f);

private:
    void open_pty();
    void close_pty();
    void run();
    void handle(const std::string& command);
    void send(const std::string& bytes);
    std::string frame(long long mask, const std::vector<long long>& lows, const std::vector<long long>& highs);
    std::string direct(const std::vector<long long>& codes);

    const int _channels;
    const int _firmware;
    mutable std::mutex _mutex;
    int _master = -1, _slave = -1;
    std::vector<int> _blockers;
    std::string _path;
    std::string _in;
    enum class Mode { Text, Packets, Fpga } _mode = Mode::Text;
    int _fpga_seen = 0;
    double _delay = kPowerOnDelay;
    std::string _identity;
    std::vector<double> _measured_delays;
    bool _free_running = false;
    long long _k = 30;
    std::vector<std::string> _commands, _packets, _fpga;
    std::string _vanish_on;
    int _return_after_ms = 300;
    std::function<void(const std::string&)> _on_packet;
    std::atomic<bool> _stop{false};
    std::atomic<long long> _replug_at_ms{0};
    std::atomic<int> _generation{0};
    std::thread _thread;
};

// A QtSerialPort link to the fake's pty that fails every write once the
// fake was unplugged, as a removed USB device does (a pty whose other end
// closed may still take the bytes).
class UsbLikeLink : public SerialLink {
public:
    UsbLikeLink(std::unique_ptr<SerialLink> inner, const FakeInstrument& fake)
        : _inner(std::move(inner)), _fake(fake), _generation(fake.generation()) {}
    void write(std::string_view bytes) override {
        if (_fake.generation() != _generation) throw SerialError("device removed");
        _inner->write(bytes);
    }
    std::string read(std::size_t n) override { return _inner->read(n); }
    std::string read_line(std::size_t max) override { return _inner->read_line(max); }
    std::string read_until(std::string_view t) override { return _inner->read_until(t); }
    void discard_input() override { _inner->discard_input(); }
    void discard_output() override { _inner->discard_output(); }
    void set_wait_hook(std::function<void()> hook) override { _inner->set_wait_hook(std::move(hook)); }

private:
    std::unique_ptr<SerialLink> _inner;
    const FakeInstrument& _fake;
    int _generation;
};

// Lists the fake instrument's port with the instrument's USB identity while it
// is plugged in; opens ports through QtSerialPort.
class FakeSerialSystem : public SerialSystem {
public:
    explicit FakeSerialSystem(FakeInstrument& fake) : _fake(fake) {}
    // Only the fake's own port opens: tests running side by side must never
    // reach each other's fakes through a reused pty number.
    std::unique_ptr<SerialLink> open(const std::string& path, int baud, std::chrono::milliseconds t) override {
        if (!_fake.plugged() || path != _fake.path()) throw SerialError("no such port: " + path);
        return std::make_unique<UsbLikeLink>(qt_serial_system().open(path, baud, t), _fake);
    }
    std::vector<PortInfo> list_ports() override {
        if (!_fake.plugged()) return {};
        return {PortInfo{_fake.path(), true, USB_VENDOR_ID, USB_PRODUCT_ID, std::string(DEVICE_TAG) + "0042"}};
    }

private:
    FakeInstrument& _fake;
};

}  // namespace zn::backend::testing

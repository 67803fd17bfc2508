#pragma once
// The serial-port facility the device link needs, behind a small interface so
// tests can put a pseudo-terminal with a fake instrument on the other end.

#include "backend/instrument.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zn::backend {

// The port could not be opened, written or configured.
class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerialLink {
public:
    virtual ~SerialLink() = default;
    virtual void write(std::string_view bytes) = 0;
    // Up to `n` bytes; fewer when the read timeout passes first.
    virtual std::string read(std::size_t n) = 0;
    // Up to and including the next line feed, at most `max` bytes, or what
    // arrived before the timeout.
    virtual std::string read_line(std::size_t max = 8192) = 0;
    // Up to and including `terminator`, or what arrived before the timeout.
    virtual std::string read_until(std::string_view terminator) = 0;
    virtual void discard_input() = 0;
    virtual void discard_output() = 0;
    // Called at least every WAIT_SLICE while a read waits for bytes, so the
    // caller can show it is alive, or end the wait by throwing.
    virtual void set_wait_hook(std::function<void()> hook) = 0;
};

struct PortInfo {
    std::string path;
    bool has_usb_ids = false;
    int vendor_id = 0;
    int product_id = 0;
    std::string serial_number;
};

class SerialSystem {
public:
    virtual ~SerialSystem() = default;
    virtual std::unique_ptr<SerialLink> open(const std::string& path, int baud,
                                             std::chrono::milliseconds read_timeout) = 0;
    // The ports the system lists, symbolic links to ports included.
    virtual std::vector<PortInfo> list_ports() = 0;
};

// QtSerialPort underneath.
SerialSystem& qt_serial_system();

}  // namespace zn::backend

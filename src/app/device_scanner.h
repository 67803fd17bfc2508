#pragma once
// The device scan of the selection dialog: the demo entry, then every
// attached instrument, identified once per serial number.

#include "backend/serial.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zn::app {

struct DeviceEntry {
    std::optional<std::string> port;  // absent: demo mode
    std::string name;
    std::optional<std::string> serial;  // last four characters of the USB serial number
    bool operator==(const DeviceEntry&) const = default;
};

class DeviceScanner {
public:
    // `probe` asks the instrument at a path for its name.
    using Probe = std::function<std::string(const std::string& path)>;
    DeviceScanner(backend::SerialSystem& system, Probe probe);

    // Throws when a probe fails; the caller keeps its previous list.
    std::vector<DeviceEntry> ports();

    std::map<std::string, std::string> _idn_cache;  // USB serial number -> name

private:
    backend::SerialSystem& _system;
    Probe _probe;
};

// Whether an identification answer names the instrument (in any case).
bool names_zentrel(const std::string& identity);
// Channel count of an instrument by its name: 8 for the 7810, otherwise 4.
int channel_count(const std::string& name);
int channel_count(const DeviceEntry& entry);

}  // namespace zn::app

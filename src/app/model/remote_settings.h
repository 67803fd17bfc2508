#pragma once
// Remote control's settings: whether the server listens, on which port and
// address. Saved in the settings document; the window's Options menu edits
// them. The loopback address unless the user chose another.

#include "app/model/observable.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zn::app {

inline constexpr int DEFAULT_REMOTE_PORT = 5025;
inline constexpr const char* LOOPBACK_ADDRESS = "127.0.0.1";

struct RemoteSettings {
    bool enabled = false;
    int port = DEFAULT_REMOTE_PORT;
    std::string address = LOOPBACK_ADDRESS;
    bool operator==(const RemoteSettings&) const = default;

    nlohmann::ordered_json to_json() const;
    // The document's "remote" section, checked; throws std::invalid_argument.
    static RemoteSettings parse(const nlohmann::ordered_json& section);
};

// Whether an address is on this machine only (127.0.0.0/8, ::1, localhost).
bool loopback_address(const std::string& address);

class RemoteSettingsModel : public Observable<RemoteSettings> {};

}  // namespace zn::app

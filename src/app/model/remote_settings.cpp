#include "app/model/remote_settings.h"

#include "core/json_read.h"

#include <stdexcept>

namespace zn::app {

nlohmann::ordered_json RemoteSettings::to_json() const {
    return nlohmann::ordered_json{{"enabled", enabled}, {"port", port}, {"address", address}};
}

RemoteSettings RemoteSettings::parse(const nlohmann::ordered_json& section) {
    if (!section.is_object()) throw std::invalid_argument("remote: not an object");
    RemoteSettings r;
    if (section.contains("enabled")) {
        if (!section.at("enabled").is_boolean()) throw std::invalid_argument("remote.enabled: not true or false");
        r.enabled = section.at("enabled").get<bool>();
    }
    if (section.contains("port")) r.port = static_cast<int>(json_integer(section.at("port"), 1, 65535, "remote.port"));
    if (section.contains("address")) {
        if (!section.at("address").is_string()) throw std::invalid_argument("remote.address: not a string");
        r.address = section.at("address").get<std::string>();
        if (r.address.empty() || r.address.size() > 255) throw std::invalid_argument("remote.address: not an address");
    }
    return r;
}

bool loopback_address(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address == "localhost";
}

}  // namespace zn::app

#pragma once
// Distance units for time readouts: the units row (symbol, name, units per
// second at the speed of light), the velocity of propagation, TDR halving.

#include <nlohmann/json.hpp>

#include <string>

namespace zn::app {

struct TimeTransform {
    std::string symbol = "s";
    std::string name = "Seconds";
    double factor = 1;
    double vprop = 1;
    bool tdr = false;

    nlohmann::ordered_json to_json() const;
    static TimeTransform from_json(const nlohmann::ordered_json& record);
    bool operator==(const TimeTransform&) const = default;
};

}  // namespace zn::app

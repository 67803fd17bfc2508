#pragma once
// Eye analysis, per instrument channel: the bit rate (none: the unit
// interval measured from the crossings), the mask (one of the program's or
// one read from a file) and the hit-ratio target. What the Eye Analysis
// window, the remote :EYE and :MTESt commands and `zentrel capture --mask`
// set; saved in the settings document's "eye" section.

#include "app/model/observable.h"
#include "measurements/eye_mask.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace zn::app {

struct ChannelEyeSettings {
    std::optional<double> bit_rate;  // bit/s
    std::optional<eye::Mask> mask;
    double target = 5e-5;  // hit ratio
    bool operator==(const ChannelEyeSettings& o) const;
};

inline constexpr double MIN_BIT_RATE = 1e6, MAX_BIT_RATE = 1e12;  // bit/s

struct EyeSettings {
    std::map<int, ChannelEyeSettings> channels;  // the channels analysed
    bool operator==(const EyeSettings&) const = default;
};

class EyeSettingsModel : public Observable<EyeSettings> {
public:
    using json = nlohmann::ordered_json;
    // {"1": {"bit_rate": 1e10 | null, "mask": {...} | null, "target": 5e-5}}, keyed by channel index.
    json to_json() const;
    // Checks a whole section; throws std::invalid_argument naming what is wrong.
    static EyeSettings parse(const json& section);

    // One channel's settings, written whole (nothing when it is not analysed).
    void set_channel(int channel, const ChannelEyeSettings& settings);
    void remove_channel(int channel);
};

// The program's mask of a name, or nothing.
const eye::Mask* builtin_mask(const std::string& name);

}  // namespace zn::app

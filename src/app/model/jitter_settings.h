#pragma once
// Jitter analysis, per instrument channel: the threshold (none: halfway
// between the levels, or an eye's crossing level) and the bit-error ratio
// the total jitter and the bathtub's eye width are read at. What the Jitter
// Analysis window and the remote :JITTer commands set; saved in the settings
// document's "jitter" section.

#include "app/model/observable.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>

namespace zn::app {

struct ChannelJitterSettings {
    std::optional<double> threshold;  // V, as displayed
    double ber = 1e-12;
    bool operator==(const ChannelJitterSettings&) const = default;
};

inline constexpr double MIN_BER = 1e-18, MAX_BER = 1e-2;

struct JitterSettings {
    std::map<int, ChannelJitterSettings> channels;  // the channels analysed
    bool operator==(const JitterSettings&) const = default;
};

class JitterSettingsModel : public Observable<JitterSettings> {
public:
    using json = nlohmann::ordered_json;
    // {"1": {"threshold": 0.2 | null, "ber": 1e-12}}, keyed by channel index.
    json to_json() const;
    // Checks a whole section; throws std::invalid_argument naming what is wrong.
    static JitterSettings parse(const json& section);
    void set_channel(int channel, const ChannelJitterSettings& settings);
    void remove_channel(int channel);
};

}  // namespace zn::app

#pragma once
// The trigger's settings as plain values: the panel's fields edit and show
// them, the display draws their markers from them and the pointer drags
// them; every change reaches subscribers (the instrument link sends it on).
// No widget and no display needed.

#include "app/model/observable.h"
#include "core/json_read.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zn::app {

struct TriggerState {
    double level = 0;       // V, as shown (channel 1's attenuation applied)
    int edge = 0;           // 0 rising, 1 falling
    double holdoff = 5e-8;  // s
    // Power-user mode: the voltage window channel 1 is measured over.
    double cdf_low = -1, cdf_high = 1;
    bool operator==(const TriggerState&) const = default;
};

class TriggerModel : public Observable<TriggerState> {
public:
    static constexpr double MIN_HOLDOFF = 4e-8, MAX_HOLDOFF = 2.1e-5;

    void set_level(double volts) { set(&TriggerState::level, volts); }
    // Kept inside what the instrument can hold off.
    void set_holdoff(double seconds) { set(&TriggerState::holdoff, std::clamp(seconds, MIN_HOLDOFF, MAX_HOLDOFF)); }
    void set_edge(int edge) { set(&TriggerState::edge, edge); }
    // The document's trigger section.
    nlohmann::ordered_json to_json() const {
        const TriggerState& t = state();
        return nlohmann::ordered_json{{"edge", t.edge},
                                      {"level", t.level},
                                      {"holdoff", t.holdoff},
                                      {"pu", {{"low", t.cdf_low}, {"high", t.cdf_high}}}};
    }
    // The document's trigger section, checked; throws std::exception on a
    // malformed one.
    TriggerState parse(const nlohmann::ordered_json& section) const {
        TriggerState next = state();
        next.edge = static_cast<int>(json_integer(section.at("edge"), 0, 1, "edge"));
        next.level = json_finite(section.at("level"), "level");
        next.holdoff = std::clamp(json_finite(section.at("holdoff"), "holdoff"), MIN_HOLDOFF, MAX_HOLDOFF);
        if (section.contains("pu")) {
            next.cdf_low = json_finite(section["pu"].at("low"), "low");
            next.cdf_high = json_finite(section["pu"].at("high"), "high");
        }
        return next;
    }
    void set_cdf_range(double low, double high) {
        TriggerState next = state();
        next.cdf_low = low;
        next.cdf_high = high;
        assign(next);
    }
};

}  // namespace zn::app

#pragma once
// The trigger's settings as plain values: the panel's fields edit and show
// them, the display draws their markers from them and the pointer drags
// them; every change reaches subscribers (the instrument link sends it on).
// No widget and no display needed.

#include "gui/model/observable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zn::gui {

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
    // The document's trigger section, checked; throws std::exception on a
    // malformed one.
    TriggerState parse(const nlohmann::ordered_json& section) const {
        auto number = [](const nlohmann::ordered_json& v) {
            const double x = v.get<double>();
            if (!std::isfinite(x)) throw std::runtime_error("trigger setting is not a finite number");
            return x;
        };
        TriggerState next = state();
        const int edge = section.at("edge").get<int>();
        if (edge != 0 && edge != 1) throw std::runtime_error("trigger edge must be 0 or 1");
        next.edge = edge;
        next.level = number(section.at("level"));
        next.holdoff = std::clamp(number(section.at("holdoff")), MIN_HOLDOFF, MAX_HOLDOFF);
        if (section.contains("pu")) {
            next.cdf_low = number(section["pu"].at("low"));
            next.cdf_high = number(section["pu"].at("high"));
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

}  // namespace zn::gui

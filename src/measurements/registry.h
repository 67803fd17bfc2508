#pragma once
// The registry of automatic measurements: name, unit and evaluation, in the
// order every list of measurements follows.

#include "measurements/measurement.h"

#include <array>
#include <optional>
#include <string_view>

namespace zn::meas {

using Evaluate = MeasurementResult (*)(const MeasurementArgs&);

struct Measurement {
    std::string_view name;
    std::string_view unit;  // SI symbol of the value ("" for a ratio)
    Evaluate evaluate;
    bool relative = false;  // needs a reference channel
    bool eye = false;       // a figure of the channel's eye diagram
    bool tdr = false;       // of a channel in TDR view
    bool jitter = false;    // of the jitter decomposition
};

extern const std::array<Measurement, 54> MEASUREMENTS;
// The measurements that need a reference channel, in registry order.
extern const std::array<std::string_view, 6> REL_MEASUREMENTS;

// The registry row of a name, if there is one.
const Measurement* find_measurement(std::string_view name);

}  // namespace zn::meas

#pragma once
// An instrument channel as the measurements see it: the time axis (ns) and
// displayed trace the caller passes (attenuated, perhaps de-embedded) and
// live views of its statistics in the sample cache.

#include "backend/api.h"
#include "measurements/measured_channel.h"

#include <vector>

namespace zn::backend {

meas::MeasuredChannel measured_instrument(const API& api, int channel, std::vector<double> times,
                                          std::vector<double> trace, bool vector, double attenuation, bool deembedded);

}  // namespace zn::backend

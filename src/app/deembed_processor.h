#pragma once
// The de-embedding post-processor: a hardware channel's trace with the S21 in
// force for it divided out. Installed per channel in the GUI state, so every
// reader of the displayed trace (display, measurements, FFT, export) sees the
// de-embedded one.

#include "core/real_dft.h"

#include <vector>

namespace zn::app {

class DeembedProcessor {
public:
    // The channel's de-embedded trace in raw volts (before attenuation), NaN
    // where it cannot be known yet.
    std::vector<double> operator()(int idx);

private:
    // FFT plans, kept across calls: the record's size changes only with the axis.
    RealDft _dft;
};

}  // namespace zn::app

#pragma once
// An instrument channel's measured distributions over the time axis, as the
// eye and jitter analyses read them: each point's CDF at its query voltages
// (views of the sample cache, valid until the next sweep moves them).

#include "measurements/eye_distribution.h"

#include <vector>

namespace zn::app {

class Session;

struct ChannelDistributions {
    std::vector<double> times;  // ns
    std::vector<eye::Distribution> points;
};

// Empty without a sample cache or an axis, or for a channel it does not hold.
ChannelDistributions channel_distributions(const Session& s, int channel);

}  // namespace zn::app

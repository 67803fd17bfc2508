#pragma once
// One instrument channel's jitter analysis from its measured distributions,
// with its settings: what the Jitter Analysis window shows, the remote
// :JITTer commands read and the jitter measurements report. The unit
// interval is the eye analysis's bit rate when the channel has one.

#include "app/model/jitter_settings.h"
#include "measurements/jitter_decomposition.h"

#include <string>

namespace zn::app {

class Session;

struct JitterReport {
    jitter::JitterResult result;  // times in ns; the threshold as displayed (attenuation applied)
    ChannelJitterSettings settings;
    double samples = 0;  // triggers behind each point
};

// The settings in force for a channel: its own, else the defaults.
ChannelJitterSettings jitter_settings_of(const Session& s, int channel);
JitterReport jitter_report(const Session& s, int channel, const ChannelJitterSettings& settings);

// The curves as CSV ("# Time (ns),..." then a line per point): the first
// crossing's measured CDF with the fitted early and late tails (the
// probability each gives there), and the bathtub (unit intervals from the
// first crossing, BER). Empty when there is none.
std::string crossing_csv(const JitterReport& r);
std::string bathtub_csv(const JitterReport& r);

}  // namespace zn::app

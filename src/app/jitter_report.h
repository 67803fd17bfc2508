#pragma once
// One instrument channel's jitter analysis from its measured distributions,
// with its settings: what the Jitter Analysis window shows, the remote
// :JITTer commands read and the jitter measurements report. The unit
// interval is the eye analysis's bit rate when the channel has one.

#include "app/model/jitter_settings.h"
#include "measurements/jitter_decomposition.h"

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

}  // namespace zn::app

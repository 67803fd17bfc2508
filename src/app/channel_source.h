#pragma once
// Where a channel's data comes from: an instrument channel's from the sample
// cache, a reference's or math channel's from what its model holds. Renderers,
// tools and panels all read channel data through here.

#include "app/model/channel_model.h"
#include "core/channel_data.h"

namespace zn::app {

// (times ns, values in displayed V), NaN where not measured.
ChannelData channel_data(const ChannelModel& channel);
// The statistics record: views of the cache, or a reference's record remapped
// onto the current axis (rebuilt when absent). Throws for a single-valued
// reference or one without data.
MultivalRecord channel_record(ChannelModel& channel);
// Rebuilds a multi-valued reference's remapped record (`flag` marks it as
// built for the density view); clears it for any other channel.
void refresh_record(ChannelModel& channel, bool flag);
// One repaint's step of min/max hold; without hold the state is dropped.
void update_minmax_hold(ChannelModel& channel);

}  // namespace zn::app

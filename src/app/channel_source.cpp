/*
 * Chooses on the channel's pseudo flag between the session's sample cache and the data held in the
 * model. Remapped records and min/max hold state are kept in the channel itself, so they last from
 * one call to the next until they are reset here.
 */
#include "app/channel_source.h"

#include "app/session.h"
#include "backend/instrument_record.h"

#include <stdexcept>

namespace zn::app {

ChannelData channel_data(const ChannelModel& channel) {
    if (channel.pseudo) return channel.data;
    ChannelData d;
    if (session().api) d.times = session().api->ts.value_or(std::vector<double>{});
    d.values = session().trace(channel.index, true);
    return d;
}

MultivalRecord channel_record(ChannelModel& channel) {
    if (!channel.pseudo) {
        if (!session().api || !session().api->cache) throw std::runtime_error("no sample cache");
        return backend::instrument_record(session().api->cache, channel.index,
                                          static_cast<std::size_t>(session().api->T()));
    }
    if (!channel.data.multi) throw std::logic_error("a single-valued channel has no statistics record");
    // Built on first use and then reused; the check above ensures that the refresh leaves a record
    // to dereference.
    if (!channel.multival) refresh_record(channel, false);
    return *channel.multival;
}

void refresh_record(ChannelModel& channel, bool flag) {
    // Dropped before the check, so a channel without multi-valued data cannot keep an old record.
    channel.multival.reset();
    if (!channel.data.multi) return;
    const std::vector<double> ts =
        session().api ? session().api->ts.value_or(std::vector<double>{}) : std::vector<double>{};
    channel.multival = remap_multivalued(channel.data.times, *channel.data.multi, ts, channel.state().shift, flag);
}

void update_minmax_hold(ChannelModel& channel) {
    // Runs for every channel at every repaint: without hold there is nothing to read.
    if (!channel.state().minmax_hold) {
        // Dropping the extremes means that hold starts afresh when it is switched on again.
        channel.max_cache.reset();
        return;
    }
    const double sweeps = session().api && session().api->cache ? session().api->n_sweeps() : 0;
    update_minmax(channel.max_cache, true, channel_data(channel), sweeps);
}

}  // namespace zn::app

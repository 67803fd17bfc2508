/*
 * Subscribes to the session's models and forwards their changes to the engine. Each handler
 * compares the new state with the one before and sends only what the change affects, except that
 * the trigger is sent on any change of its model. The send methods read the current state from the
 * session, so send_all can reuse them to bring a newly attached engine up to date.
 */
#include "app/instrument_sync.h"

#include "app/session.h"

#include <algorithm>

namespace zn::app {

InstrumentSync::InstrumentSync(Session& state) : _gui(state) {
    _gui.channels.on_settings(
        [this](ChannelModel& channel, const ChannelSettings* before) { channel_changed(channel, before); });
    _gui.trigger.subscribe([this](const TriggerState& now, const TriggerState& before) {
        send_trigger();
        // Power-user mode measures channel 1 over the trigger panel's range.
        if ((now.cdf_low != before.cdf_low || now.cdf_high != before.cdf_high) && _gui.power_user())
            if (const ChannelModel* ch1 = _gui.channels.get(0)) send_windows(*ch1);
    });
    _gui.timebase.subscribe([this](const TimebaseState& now, const TimebaseState& before) {
        if (now.axis != before.axis) send_axis();
    });
    _gui.display.subscribe([this](const DisplayOptionsState& now, const DisplayOptionsState& before) {
        if (now.fast_mode != before.fast_mode) send_fast_mode();
    });
    _gui.acquisition.subscribe([this](const AcquisitionState& now, const AcquisitionState& before) {
        if (now.running != before.running) send_running();
    });
}

// An engine without a cache counts as none, so the senders that check this pointer do nothing in
// that case too.
backend::API* InstrumentSync::api() const { return _gui.api && _gui.api->cache ? _gui.api.get() : nullptr; }

void InstrumentSync::send_all() {
    for (const auto& channel : _gui.channels.all()) channel_changed(*channel, nullptr);
    send_trigger();
    send_axis();
    send_fast_mode();
    send_running();
}

void InstrumentSync::send_running() {
    if (!api()) return;
    if (_gui.acquisition.state().running)
        api()->run();
    else
        api()->stop();
}

void InstrumentSync::send_fast_mode() {
    if (api()) api()->cache.set(backend::cell::FAST_MODE, _gui.display.state().fast_mode ? 1 : 0);
}

// A null `before` means there is nothing to compare with: windows and enabled cell are sent
// regardless, and the trigger level is left alone.
void InstrumentSync::channel_changed(ChannelModel& channel, const ChannelSettings* before) {
    const ChannelSettings& now = channel.state();
    if (!before || now.scale != before->scale || now.offset != before->offset) send_windows(channel);
    if (!channel.pseudo && (!before || now.visible != before->visible) && api())
        api()->cache.set(backend::cell::enabled(channel.index), now.visible ? 1 : 0);
    // Keep what the instrument triggers on: the level is shown in probe units.
    if (before && channel.index == 0 && now.attenuation != before->attenuation && before->attenuation != 0)
        _gui.trigger.set_level(_gui.trigger.state().level * now.attenuation / before->attenuation);
}

void InstrumentSync::send_windows(const ChannelModel& channel) {
    if (!api()) return;
    const double o = channel.state().offset, s = channel.state().scale;
    double low = std::max(-o - 10 * s, -1.0), high = std::min(-o + 10 * s, 1.0);
    if (_gui.power_user() && channel.index == 0) {
        low = _gui.trigger.state().cdf_low;
        // A high end below the low one is raised to it, then a range narrower than 0.01 is widened
        // by 0.005 each way: 0.2 to 0.2 becomes 0.195 to 0.205.
        high = std::max(_gui.trigger.state().cdf_high, low);
        if (high - low < 0.01) {
            low -= 0.005;
            high += 0.005;
        }
    }
    api()->set_bounds(channel.index, low, high, -o - 6 * s, -o + 6 * s);
}

void InstrumentSync::send_trigger() {
    if (!api()) return;
    const ChannelModel* ch1 = _gui.channels.get(0);
    const double a = ch1 ? ch1->state().attenuation : 1;
    const TriggerState& t = _gui.trigger.state();
    // The level is converted from probe units to input units before the clamp, so the ±0.95 limit
    // applies at the input whatever the attenuation.
    api()->set_trigger(std::clamp(t.level / a, -0.95, 0.95), t.edge, t.holdoff);
}

void InstrumentSync::send_axis() {
    // Stored `multival` values are dropped on every channel even with no engine attached; an empty
    // axis is never sent.
    for (const auto& channel : _gui.channels.all()) channel->multival.reset();
    if (api() && !_gui.timebase.state().axis.empty()) api()->set_ts(_gui.timebase.state().axis);
}

}  // namespace zn::app

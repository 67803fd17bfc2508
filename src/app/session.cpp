/*
 * Takes the shared state through its life: opening creates the channel models and the backend, the
 * layout records the set-up to return to, ticks drive measurements, tracking and counted runs, and
 * reset clears it all. Data flows from the engine through update to the math channels and hold
 * envelopes, and leaves as traces scaled by attenuation. open_instrument belongs before
 * apply_initial_layout, which only arranges channels that exist.
 */
#include "app/session.h"

#include "app/channel_source.h"
#include "app/math_source.h"
#include "app/settings_document.h"
#include "core/log.h"

#include <QCoreApplication>

#include <cmath>
#include <stdexcept>

namespace zn::app {

namespace {
Session* current = nullptr;
}  // namespace

Session& session() {
    if (!current) throw std::logic_error("no session");
    return *current;
}

Session::Session() { current = this; }

Session::~Session() {
    // A session made later may have taken this place, and must keep it.
    if (current == this) current = nullptr;
    // A timer outlives the event loop only in a process that is ending: left
    // to the system rather than taken down without its thread's dispatcher.
    if (!QCoreApplication::instance()) (void)_tick_timer.release();
    auto_setup.leak_timer_at_exit();
}

void Session::set_power_user(bool on) {
    power_user_mode.assign(on);
    if (api && api->cache) api->cache.set(backend::cell::EARLIEST_DELAY, on ? 5 : 11);
    // The hook already finds the new mode in power_user(), but the timebase follows only after it.
    power_user_changed();
    timebase.set_power_user(on);
    for (const auto& c : channels.all()) c->multival.reset();
}

void Session::open_instrument(int count, const std::optional<std::string>& port) {
    // Channels that exist are kept, so a second call adds no duplicates.
    for (int i = 0; i < count; ++i)
        if (!channels.get(i)) channels.add(i);
    if (!api) api = std::make_unique<backend::API>();
    backend::initialize(*api, count);
    // Comes last: the backend is set up for the channel count before its sampler starts. If this
    // throws, the models and the backend stay.
    api->start_thread(port);
}

void Session::apply_initial_layout(bool demo) {
    const int count = api ? api->CHANNELS : 4;
    for (const auto& c : channels.all()) {
        if (c->pseudo) continue;
        const int i = c->index;
        // Four channels sit at 0.45, 0.15, -0.15 and -0.45; eight go from 0.875 down to -0.875 in
        // steps of 0.25.
        c->set_offset(count == 8 ? 0.875 - 0.25 * i : 0.45 - 0.3 * i);
        // Traces everywhere; in demo mode the second channel shows its density.
        if (count == 4 && demo && i == 1) continue;
        c->set_vector(true);
    }
    set_focused_channel(0);
    // Taken at the end, so that the offsets, vector modes and focus set above are part of it.
    initial_setup = settings_document(*this);
}

std::vector<double> Session::trace(int idx, bool mask) const {
    const ChannelModel* channel = channels.get(idx);
    const double factor = channel ? channel->state().attenuation : 1.0;
    std::vector<double> values;
    // Indices above 7 are pseudo channels, which hold their own values; one that is gone gives an
    // empty trace.
    if (idx > 7) {
        if (channel) values = channel->data.values;
    } else if (const PostProcessor* processor = deembedding.processor(idx)) {
        values = (*processor)(idx);
    } else if (api && api->cache) {
        // Scaled as it is copied: one pass over the cache's strided column.
        const StridedView column = api->trace(idx);
        values.reserve(column.size);
        for (std::size_t t = 0; t < column.size; ++t) values.push_back(column[t] * factor);
        if (mask) {
            const std::vector<bool> has = api->mask(idx);
            for (std::size_t t = 0; t < values.size(); ++t)
                if (!has[t]) values[t] = NAN;
        }
        // Leaves before the loop below, which would apply the factor again: an attenuation of 10
        // would count as 100.
        return values;
    }
    for (double& v : values) v *= factor;
    return values;
}

std::vector<std::vector<double>> Session::trace() const {
    std::vector<std::vector<double>> out;
    if (!api) return out;
    for (int i = 0; i < api->CHANNELS; ++i) out.push_back(trace(i));
    return out;
}

FrameData Session::step_frame() {
    FrameData f;
    // Must come before refresh_data, so that the math channels are evaluated on the new columns.
    if (api && api->cache) f.update = api->update();
    f.math = refresh_data();
    return f;
}

bool Session::refresh_data() {
    // Math channels follow the instrument channels; the hold envelopes
    // follow every channel, math channels included.
    const bool math = update_math_channels();
    for (const auto& c : channels.all()) update_minmax_hold(*c);
    return math;
}

double Session::sweeps() const { return api && api->cache ? api->n_sweeps() : 0; }

void Session::tick_measurements() {
    // Every instrument trace is copied for the entries; with none, nothing is.
    if (!measurements.all().empty()) dispatcher.update();
    measurements.tick(dispatcher, cursors.state(), sweeps());
}

void Session::tick() {
    tick_measurements();
    _autotracking.step();
    counted.step();
    if (!eye_settings.state().channels.empty()) eyes.tick();
}

void Session::start_ticks() {
    // Created and connected once: a second connection would tick twice per interval. Starting
    // again only restarts the 100 ms.
    if (!_tick_timer) {
        _tick_timer = std::make_unique<QTimer>();
        QObject::connect(_tick_timer.get(), &QTimer::timeout, [this] { tick(); });
    }
    _tick_timer->start(100);
}

void Session::stop_ticks() { _tick_timer.reset(); }

void Session::trace_source_changed() {
    // Set before the hook, so a redraw started there already finds the flag.
    if (api) api->_full_update = true;
    trace_source_hook();
}

json Session::serialize() const { return json{{"hist", display.state().histogram}, {"power_user", power_user()}}; }

void Session::deserialize(const json& record) {
    display.set(&DisplayOptionsState::histogram, record.at("hist").get<bool>());
    set_power_user(record.at("power_user").get<bool>());
    log_line(power_user() ? "True" : "False");
}

void Session::reset() {
    // The timer and auto setup stop first, so neither reaches for a backend that is being closed.
    stop_ticks();
    auto_setup.cancel();
    if (api) api->close();
    api.reset();
    // With the backend gone this skips the cache cell, but still resets the mode and tells the
    // hook.
    set_power_user(false);
    set_focused_channel(0);
    channels.clear();
    trigger.assign(TriggerState{});
    timebase.set_power_user(false);
    // Takes the state of a newly built model, so whatever its constructor sets is included.
    timebase.assign(TimebaseModel().state());
    acquisition.assign(AcquisitionState{});
    display.assign(DisplayOptionsState{});
    cursors.assign(CursorState{});
    dispatcher = MeasurementDispatcher{};
    deembedding.clear();
    _fft_settings.reset();
    measurements.clear();
    _auto_nmin_check_state.reset();
    _dc_zeroed = false;
    _time_transform.assign(std::nullopt);
    _autotracking.stop();
    _deser_version.reset();
    counted.clear();
    eye_settings.assign(EyeSettings{});
    jitter_settings.assign(JitterSettings{});
    remote.assign(RemoteSettings{});
    // While this is null, reset_setup loads nothing; the next apply_initial_layout fills it again.
    initial_setup = json();
}

}  // namespace zn::app

/*
 * Carries out auto setup as a handshake over one flag: start() sets auto_setup_event and a
 * repeating timer, and look() waits for the flag to clear, then plans from the cached quantiles
 * and writes the result into the channel and trigger models. Success, time-out and cancelling all
 * end in finish(), which stops the timer and reports once.
 */
#include "app/auto_setup_request.h"

#include "app/model/auto_setup.h"
#include "app/session.h"
#include "backend/sample_cache.h"

#include <QCoreApplication>

namespace zn::app {

namespace {
constexpr int LOOK_MS = 50;
constexpr int LOOKS = 20;  // a second
}  // namespace

bool AutoSetupRequest::start(bool stack, Done done) {
    backend::API* api = _session.api.get();
    if (!api || !api->cache) return false;
    _stack = stack;
    _done = std::move(done);
    _looks = 0;
    api->auto_setup_event.set();
    // Later requests reuse the timer; starting it again restarts its interval.
    if (!_timer) {
        _timer = std::make_unique<QTimer>();
        QObject::connect(_timer.get(), &QTimer::timeout, [this] { look(); });
    }
    _timer->start(LOOK_MS);
    return true;
}

void AutoSetupRequest::look() {
    backend::API* api = _session.api.get();
    if (!api || !api->cache) return finish(false);
    if (api->auto_setup_event.is_set()) {
        if (++_looks >= LOOKS) finish(false);  // not served in time: nothing changes
        return;
    }
    std::vector<AutoSetupChannel> channels;
    for (int c = 0; c < api->CHANNELS; ++c) {
        const ChannelModel* model = _session.channels.get(c);
        // A channel without a model still gets an entry, hidden and with attenuation 1, so that
        // positions in the list stay equal to channel numbers.
        channels.push_back({api->cache.get(backend::cell::auto_q10(c)), api->cache.get(backend::cell::auto_q90(c)),
                            model ? model->state().attenuation : 1.0, model && model->state().visible});
    }
    const AutoSetupPlan plan = plan_auto_setup(channels, _stack, _session.power_user());
    for (const ChannelFit& fit : plan.channels) {
        ChannelModel* model = _session.channels.get(fit.index);
        if (!model) continue;
        ChannelSettings s = model->state();
        s.scale = fit.scale;
        s.scale_manual = fit.manual;
        s.offset = fit.offset;
        model->assign(s);
    }
    if (plan.trigger_level) _session.trigger.set_level(*plan.trigger_level);
    if (plan.trigger_window) _session.trigger.set_cdf_range(plan.trigger_window->first, plan.trigger_window->second);
    finish(true);
}

void AutoSetupRequest::leak_timer_at_exit() {
    // Released, the timer is not deleted by the unique_ptr's destructor once the application
    // object is gone.
    if (!QCoreApplication::instance()) (void)_timer.release();
}

void AutoSetupRequest::cancel() {
    if (running()) finish(false);
}

void AutoSetupRequest::finish(bool applied) {
    if (_timer) _timer->stop();
    // Emptied before the call, so a callback may start a new request without losing that one's
    // callback.
    if (Done done = std::exchange(_done, nullptr)) done(applied);
}

}  // namespace zn::app

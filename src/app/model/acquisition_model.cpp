#include "app/model/acquisition_model.h"

#include "backend/api.h"

namespace zn::app {

void AcquisitionModel::poll(backend::API& api) {
    AcquisitionState next = state();
    if (!api.cache) return;
    const backend::SamplerHealth health = api.health();
    if (health == backend::SamplerHealth::ended)
        next.state = AcqState::ended;
    else if (health == backend::SamplerHealth::stalled)
        next.state = AcqState::stalled;
    else if (api.is_stopped())
        next.state = AcqState::stop;
    else if (api.T() > 0 && !api.axis_measurable())
        next.state = AcqState::idle;
    else if (api.link_health() == backend::LinkHealth::lost)
        next.state = AcqState::link_lost;
    else if (api.link_health() == backend::LinkHealth::slow)
        next.state = AcqState::no_answer;
    else
        next.state = api.is_triggering() ? AcqState::trigd : AcqState::wait;
    next.rate = api.sample_rate();
    next.max_rate = api.max_sample_rate();
    next.nmin = static_cast<double>(api.nmin());
    // What the sampler does is what the user last got: a request to run
    // after a stop made elsewhere must still reach it.
    if (next.state == AcqState::stop) next.running = false;
    assign(next);
}

void AcquisitionModel::set_running(bool on) {
    if (state().state == AcqState::ended) return;
    AcquisitionState next = state();
    next.running = on;
    // Shown at once; the next poll confirms it.
    next.state = on ? AcqState::wait : AcqState::stop;
    assign(next);
}

}  // namespace zn::app

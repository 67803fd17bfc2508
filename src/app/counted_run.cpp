/*
 * Turns a requested number of sweeps into an absolute target count, which repeated calls to step
 * compare with the engine's count. Any status other than running is final until start or clear.
 */
#include "app/counted_run.h"

#include "app/session.h"
#include "backend/api.h"

namespace zn::app {

double sweeps_needed(double count_now, int sweeps, bool sweep_under_way) {
    // From a count of 7, three more sweeps end at 10, or at 11 if one is already under way.
    return count_now + sweeps + (sweep_under_way ? 1 : 0);
}

double sweep_target(backend::API& api, int sweeps) {
    const bool under_way =
        api.health() != backend::SamplerHealth::starting || api.sweep_progress() > 0 || api.n_sweeps() > 0;
    return sweeps_needed(api.n_sweeps(), sweeps, under_way);
}

void CountedRun::start(int sweeps) {
    _requested = sweeps;
    _status = CountedStatus::running;
    _s.acquisition.set_running(true);
    _target = sweep_target(*_s.api, sweeps);
}

CountedStatus CountedRun::step() {
    if (_status != CountedStatus::running) return _status;
    if (!_s.api || !_s.api->cache) {
        _status = CountedStatus::stopped;
        return _status;
    }
    // Checked before the running state, so an acquisition that ended with its sweeps done still
    // counts as complete.
    if (_s.api->n_sweeps() >= _target) {
        _status = CountedStatus::complete;
        _s.acquisition.set_running(false);
    } else if (!_s.acquisition.state().running || _s.acquisition.state().state == AcqState::ended) {
        _status = CountedStatus::stopped;
    }
    return _status;
}

void CountedRun::clear() {
    _status = CountedStatus::none;
    _requested = 0;
}

}  // namespace zn::app

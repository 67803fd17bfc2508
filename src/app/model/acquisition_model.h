#pragma once
// Acquisition as plain values: whether the user wants it running, and what
// the sampler was last seen doing (with its rates), refreshed by polling the
// backend. The run/stop control edits the first and shows the second.

#include "app/model/observable.h"

namespace zn::backend {
class API;
}

namespace zn::app {

// idle: running, but no point of the time axis can be measured; no_answer:
// the instrument has given no complete answer for a while (slow, or stuck);
// link_lost: the instrument is gone and being searched for; stalled and
// ended: the sampler process stopped answering, or is gone.
enum class AcqState { stop, trigd, wait, idle, no_answer, link_lost, stalled, ended };

struct AcquisitionState {
    bool running = true;
    AcqState state = AcqState::wait;
    double rate = 0, max_rate = 0, nmin = 0;  // trigger rates, the sampling time scale
    bool operator==(const AcquisitionState&) const = default;
};

class AcquisitionModel : public Observable<AcquisitionState> {
public:
    // Reads the backend's state and figures.
    void poll(backend::API& api);
    // Asks for running or stopped; nothing to start once the sampler has ended.
    void set_running(bool on);
};

}  // namespace zn::app

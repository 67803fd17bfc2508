#pragma once
// An acquisition of a given number of complete sweeps, then a stop: what
// the remote :SINGle and :ACQuire:COUNt start and *OPC? waits for. A sweep
// already under way when it starts holds older points, so it does not count.

#include "app/model/observable.h"

namespace zn::backend {
class API;
}

namespace zn::app {

class Session;

// The sweep count that completes `sweeps` more, from a count now.
double sweeps_needed(double count_now, int sweeps, bool sweep_under_way);
// The same for the engine as it is now.
double sweep_target(backend::API& api, int sweeps);

enum class CountedStatus { none, running, complete, stopped };

class CountedRun {
public:
    explicit CountedRun(Session& s) : _s(s) {}

    // Runs until `sweeps` more sweeps are complete, then stops.
    void start(int sweeps);
    // Looks at the sweeps: stops the acquisition once they are complete.
    // `stopped`: the acquisition was stopped (or ended) before they were.
    CountedStatus step();
    CountedStatus status() const { return _status; }
    int requested() const { return _requested; }
    void clear();

private:
    Session& _s;
    CountedStatus _status = CountedStatus::none;
    int _requested = 0;
    double _target = 0;
};

}  // namespace zn::app

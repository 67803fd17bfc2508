#pragma once
// Timebase auto-tracking: locks onto one edge of an instrument channel and,
// after every completed sweep, moves the timebase by the edge's drift once
// that reaches a division, so the edge stays where it was on the screen.
// The session steps it with its ticks, with or without a window.

#include "app/model/observable.h"
#include "app/model/tracking_state.h"

#include <optional>
#include <span>

namespace zn::app {

class Session;

// The time at which the trace crosses `thresh` in the given direction.
std::optional<double> _get_edge(std::span<const double> ts, std::span<const double> trace, double thresh,
                                EdgeDirection direction);

class Tracking : public Observable<TrackingStatus> {
public:
    explicit Tracking(Session& session) : _session(session) {}

    // Locks onto the channel's edge. False when it cannot: a channel that is
    // no instrument channel in vector mode changes nothing, a trace without
    // the edge says "Edge not found.".
    bool begin(int channel, EdgeDirection direction);
    void stop();
    // One tick: after a newly completed sweep, the drift and the move.
    void step();

    // The record while tracking (the timebase is locked then).
    explicit operator bool() const { return state().locked(); }
    const TrackingState* operator->() const { return &*state().record; }

private:
    void say(const std::string& text) { set(&TrackingStatus::status, text); }
    void lock(bool locked);

    Session& _session;
    double _last_sweeps = 0;
};

}  // namespace zn::app

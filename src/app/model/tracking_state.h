#pragma once
// What timebase auto-tracking locked onto when it started, and what it
// says now. While it holds a record the timebase is locked: the pointer
// neither drags nor zooms it and its panel is disabled.

#include "core/edge.h"

#include <optional>
#include <string>

namespace zn::app {

struct TrackingState {
    EdgeDirection dir = EdgeDirection::rising;
    int channel = 0;
    double thresh = 0;    // V, midway between the trace's extremes at start
    double dt = 0;        // ns, the edge after the axis's first point at start
    double t_thresh = 0;  // ns, one division of the axis at start
    bool operator==(const TrackingState&) const = default;
};

struct TrackingStatus {
    std::optional<TrackingState> record;
    std::string status;  // "Started.", "Drift: +50.0 ps", "Edge not found."
    bool locked() const { return record.has_value(); }
    bool operator==(const TrackingStatus&) const = default;
};

}  // namespace zn::app

#pragma once
// What timebase auto-tracking locked onto when it started.

#include "core/edge.h"

namespace zn::app {

struct TrackingState {
    int idx = 0;  // row of the channel in the dialog's channel list
    EdgeDirection dir = EdgeDirection::rising;
    int channel = 0;
    double thresh = 0;    // V, midway between the trace's extremes at start
    double dt = 0;        // ns, the edge after the axis's first point at start
    double t_thresh = 0;  // ns, one division of the axis at start
};

}  // namespace zn::app

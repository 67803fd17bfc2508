// The TDR figures as measurements of their own, on a channel shown as a
// step response in rho or ohms.
#include "core/numeric.h"
#include "measurements/functions.h"
#include "measurements/tdr.h"

#include <algorithm>
#include <cmath>

namespace zn::meas {

// Turns a channel shown in rho or ohms into one TDR figure, and throws MeasurementFailure when the
// channel has no TDR view, when the cursor is missing or when the data give nothing. The figure at
// the cursor is answered first because it needs no time range. The others share the range
// from..to, and the impedance minimum, maximum and mean come out of one region_impedance call.
MeasurementResult tdr_figure(const MeasurementArgs& a, TdrFigure which) {
    const MeasuredChannel& c = a.channel;
    if (!c.tdr) throw MeasurementFailure(text::NOT_TDR);
    const MeasuredChannel::Tdr& view = *c.tdr;
    // Times and values may differ in length; cutting both to the shorter keeps the spans inside
    // their vectors.
    const std::size_t n = std::min(c.times.size(), c.values.size());
    const std::span<const double> t(c.times.data(), n), v(c.values.data(), n);
    MeasurementResult r;
    if (which == TdrFigure::at_cursor) {
        if (!a.cursor_ns) throw MeasurementFailure(text::PLACE_CURSOR);
        const double volts = interp(*a.cursor_ns, t, v);
        if (!std::isfinite(volts)) throw MeasurementFailure(text::NO_DATA);
        r.val = tdr::impedance(tdr::rho(volts, view.calibration), view.z0);
        r.p1 = {*a.cursor_ns, volts};
        return r;
    }
    // Without a region the line is read from where the launch has settled.
    const double from =
        a.t_bounds ? (*a.t_bounds)[0] : std::max(view.reference_ns, tdr::settled_after_launch(view.calibration));
    // Without a region there is no upper limit: the line is read to the end of the trace.
    const double to = a.t_bounds ? (*a.t_bounds)[1] : HUGE_VAL;
    if (which == TdrFigure::discontinuity) {
        const auto d = tdr::largest_discontinuity(t, v, view.calibration, from, to);
        if (!d) throw MeasurementFailure(text::NO_DATA);
        r.val = tdr::distance_m(d->time, view.reference_ns, view.vprop);
        r.p1 = {d->time, d->volts};
        return r;
    }
    const auto z = tdr::region_impedance(t, v, view.calibration, view.z0, from, to);
    if (!z) throw MeasurementFailure(text::NO_DATA);
    switch (which) {
        case TdrFigure::minimum:
            r.val = z->min;
            r.p1 = {z->t_min, z->v_min};
            break;
        case TdrFigure::maximum:
            r.val = z->max;
            r.p1 = {z->t_max, z->v_max};
            break;
        // A mean belongs to no single point, so p1 keeps its default.
        default:
            r.val = z->mean;
            break;
    }
    return r;
}

}  // namespace zn::meas

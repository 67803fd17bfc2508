// Phase, delay and gain against a reference channel.
#include "measurements/functions.h"
#include "measurements/operations.h"

#include <cmath>
#include <numbers>

namespace zn::meas {

namespace {

// The reference, or the failure an entry without one shows.
const MeasuredChannel& reference(const MeasurementArgs& a) {
    if (!a.rel_ch) throw MeasurementFailure(text::REFERENCE_REQUIRED);
    return *a.rel_ch;
}

// The marker points keep their defaults, so these results carry no markers.
MeasurementResult value(double v) {
    MeasurementResult r;
    r.val = v;
    return r;
}

// The first crossing of a channel's own mean in direction `sign`.
double first_crossing(const MeasuredChannel& c, int sign) {
    const TraceView& view = finite_view(c);
    double sum = 0;
    for (double y : view.y) sum += y;
    // An empty view makes the mean 0 / 0, which is NaN. No sample compares above NaN, so no
    // crossing is found and the failure below follows.
    const std::vector<double> c0 = exact_crossings(view.y, view.t, sum / static_cast<double>(view.y.size()), sign);
    if (c0.empty()) throw MeasurementFailure(text::EDGE_NOT_FOUND);
    return c0.front();
}

}  // namespace

MeasurementResult phase(const MeasurementArgs& a) {
    const PhaseParts p = delay_helper(a.channel, reference(a));
    // A delay of 2.5 ns at a period of 10 ns gives pi / 2. The result is not folded into one turn:
    // 12.5 ns gives 2.5 pi.
    return value(2 * std::numbers::pi * p.delta / p.period);
}

MeasurementResult phase_deg(const MeasurementArgs& a) {
    const PhaseParts p = delay_helper(a.channel, reference(a));
    return value(360 * p.delta / p.period);
}

MeasurementResult delay(const MeasurementArgs& a, int sign) {
    // The reference is checked first, so a missing one is reported before any missing edge.
    const MeasuredChannel& ref = reference(a);
    // Each channel is timed at its own mean, unlike phase, which uses the reference's mean for
    // both. A positive delay means the channel crosses later.
    const double here = first_crossing(a.channel, sign);
    return value((here - first_crossing(ref, sign)) * 1e-9);
}

MeasurementResult gain(const MeasurementArgs& a) {
    const MeasuredChannel& ref = reference(a);
    const double channel = rms_ac(MeasurementArgs{a.channel, nullptr, std::nullopt, std::nullopt}).val;
    return value(channel / rms_ac(MeasurementArgs{ref, nullptr, std::nullopt, std::nullopt}).val);
}

// The factor 20 applies because gain is a ratio of voltages: a ratio of 10 reads 20 dB.
MeasurementResult gain_db(const MeasurementArgs& a) { return value(20 * std::log10(gain(a).val)); }

}  // namespace zn::meas

#include "measurements/measured_channel.h"

#include "measurements/measurement.h"

#include <algorithm>
#include <cmath>

namespace zn::meas {

std::size_t MeasuredChannel::size() const {
    std::size_t n = std::min(times.size(), values.size());
    // A vector pseudo channel's own arrays need no statistics.
    if (!(pseudo && vector)) n = stats ? std::min(n, stats->N) : 0;
    return n;
}

std::vector<char> valid_mask(const MeasuredChannel& c) {
    const std::size_t n = c.size();
    std::vector<char> valid(n, 0);
    if (c.pseudo && c.vector) {
        for (std::size_t i = 0; i < n; ++i) valid[i] = !std::isnan(c.values[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) valid[i] = c.stats->n[i] > 0;
    }
    return valid;
}

const TraceView& trace_view(const MeasuredChannel& c) {
    if (c.view) return *c.view;
    const std::size_t n = c.size();
    // One pass, with the valid mask's test inline: a NaN value of a vector
    // pseudo channel is left out below anyway.
    const bool own_values = c.pseudo && c.vector;
    auto view = std::make_shared<TraceView>();
    view->t.resize(n);
    view->y.resize(n);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = c.values[i], t = c.times[i];
        if ((!own_values && !(c.stats->n[i] > 0)) || std::isnan(v) || !std::isfinite(t)) continue;
        view->infinite |= std::isinf(v);
        view->t[kept] = t;
        view->y[kept] = v;
        ++kept;
    }
    view->t.resize(kept);
    view->y.resize(kept);
    c.view = std::move(view);
    return *c.view;
}

const TraceView& finite_view(const MeasuredChannel& c) {
    const TraceView& view = trace_view(c);
    if (view.infinite) throw MeasurementFailure(text::INFINITE_VALUES);
    return view;
}

namespace {

std::vector<double> at_valid(const MeasuredChannel& c, const StridedView& field) {
    std::vector<double> out;
    const std::vector<char> valid = valid_mask(c);
    for (std::size_t i = 0; i < valid.size() && i < field.size; ++i)
        if (valid[i]) out.push_back(field[i]);
    return out;
}

}  // namespace

std::vector<double> x_moment(const MeasuredChannel& c) {
    return c.stats ? at_valid(c, c.stats->x_moment) : std::vector<double>{};
}
std::vector<double> x2_moment(const MeasuredChannel& c) {
    return c.stats ? at_valid(c, c.stats->x2_moment) : std::vector<double>{};
}

}  // namespace zn::meas

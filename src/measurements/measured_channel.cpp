#include "measurements/measured_channel.h"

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

TraceView trace_view(const MeasuredChannel& c) {
    const std::vector<char> valid = valid_mask(c);
    TraceView view;
    view.t.reserve(valid.size());
    view.y.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        if (!valid[i] || !std::isfinite(c.values[i]) || !std::isfinite(c.times[i])) continue;
        view.t.push_back(c.times[i]);
        view.y.push_back(c.values[i]);
    }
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

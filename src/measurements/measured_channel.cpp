/*
 * Turns a channel's parallel arrays and statistics into what the measurements read: a mask, a
 * filtered trace, moment means and per-point distributions. The channel's size() bounds every loop
 * here, so arrays of unequal length are cut to the part they share. trace_view does its filtering
 * once and leaves the result in the channel's mutable slot, where later calls find it; finite_view
 * goes through it and only adds the refusal of infinite values.
 */
#include "measurements/measured_channel.h"

#include "measurements/measurement.h"

#include <algorithm>
#include <cmath>

namespace zn::meas {

std::size_t MeasuredChannel::size() const {
    // With 100 times, 90 values and statistics for 80 points the size is 80. A channel that needs
    // statistics but has none gets 0, which is why the loops below may dereference c.stats without
    // testing it.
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
    if (c.view.view) return *c.view.view;
    const std::size_t n = c.size();
    // A NaN value of a vector pseudo channel is left out below anyway.
    const bool own_values = c.pseudo && c.vector;
    const auto kept = [&](std::size_t i) {
        return (own_values || c.stats->n[i] > 0) && !std::isnan(c.values[i]) && std::isfinite(c.times[i]);
    };
    auto view = std::make_shared<TraceView>();
    std::size_t first_left_out = 0;
    bool infinite = false, ascending = true;
    // Starting from minus infinity lets any finite first time pass. The comparison in `note` is
    // strict, so two equal times already clear `ascending`.
    double previous = -INFINITY;
    const auto note = [&](std::size_t i) {
        infinite |= std::isinf(c.values[i]);
        ascending &= c.times[i] > previous;
        previous = c.times[i];
    };
    // Counts the leading run of kept points without copying, so a complete sweep costs no
    // allocation.
    for (; first_left_out < n && kept(first_left_out); ++first_left_out) note(first_left_out);
    if (first_left_out == n) {
        // Every point kept (a complete sweep): the channel's arrays as they are.
        view->t = std::span<const double>(c.times.data(), n);
        view->y = std::span<const double>(c.values.data(), n);
    } else {
        view->kept_t.assign(c.times.begin(), c.times.begin() + static_cast<std::ptrdiff_t>(first_left_out));
        view->kept_y.assign(c.values.begin(), c.values.begin() + static_cast<std::ptrdiff_t>(first_left_out));
        // Point first_left_out has already failed the test, so the search resumes one past it:
        // with five points and point 2 left out, 0 and 1 are copied above and only 3 and 4 are
        // tested here.
        for (std::size_t i = first_left_out + 1; i < n; ++i) {
            if (!kept(i)) continue;
            note(i);
            view->kept_t.push_back(c.times[i]);
            view->kept_y.push_back(c.values[i]);
        }
        // The spans are set after the last push_back, because a growing vector moves its storage
        // and would leave them dangling.
        view->t = view->kept_t;
        view->y = view->kept_y;
    }
    view->infinite = infinite;
    view->ascending = ascending;
    c.view.view = std::move(view);
    return *c.view.view;
}

const TraceView& finite_view(const MeasuredChannel& c) {
    const TraceView& view = trace_view(c);
    if (view.infinite) throw MeasurementFailure(text::INFINITE_VALUES);
    return view;
}

std::optional<MomentMeans> moment_means(const MeasuredChannel& c) {
    if (!c.stats) return std::nullopt;
    const std::size_t n = c.size();
    double x = 0, x2 = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(c.stats->n[i] > 0)) continue;
        x += c.stats->x_moment[i];
        x2 += c.stats->x2_moment[i];
        ++count;
    }
    // Leaves before the division when no point has queries, so the means are never 0/0.
    if (count == 0) return std::nullopt;
    return MomentMeans{x / static_cast<double>(count), x2 / static_cast<double>(count)};
}

std::vector<eye::Distribution> measured_distributions(const MeasuredChannel& c) {
    if (c.pseudo && c.vector) throw MeasurementFailure(text::NOT_IN_IMPORT);
    if (c.deembedded) throw MeasurementFailure(text::NOT_WITH_DEEMBEDDING);
    if (!c.stats || c.size() == 0) throw MeasurementFailure(text::NO_DATA);
    const MultivalRecord& s = *c.stats;
    const std::size_t n_points = std::min(c.size(), c.times.size());
    std::vector<eye::Distribution> points(n_points);
    for (std::size_t i = 0; i < n_points; ++i)
        points[i] = eye::row_distribution(s.v_row(i), s.cdf_row(i), s.n[i], s.levels_row(i));
    return points;
}

}  // namespace zn::meas

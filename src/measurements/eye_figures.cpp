#include "measurements/eye_figures.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zn::eye {

double q_of_ber(double ber) {
    if (!(ber > 0) || !(ber < 0.5)) return NAN;
    return -normal_quantile(ber);
}

namespace {

// An edge is timed where the levels' noise puts at most this share of the
// edge's peak into its band.
constexpr double HIDDEN_EDGE = 0.02;

Run widened(const std::vector<double>& p, std::size_t first, std::size_t last) {
    while (first > 0 && p[first - 1] < p[first] && p[first - 1] > 0) --first;
    while (last + 1 < p.size() && p[last + 1] < p[last] && p[last + 1] > 0) ++last;
    return {first, last};
}

}  // namespace

std::vector<Run> crossing_runs(const std::vector<double>& p) {
    std::vector<Run> out;
    const double peak = *std::max_element(p.begin(), p.end());
    if (!(peak > 0)) return out;
    const double floor = 0.1 * peak;
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] < floor) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < p.size() && p[j + 1] >= floor) ++j;
        // A run cut by either end of the record is not a whole crossing.
        if (i > 0 && j + 1 < p.size()) out.push_back(widened(p, i, j));
        i = j + 1;
    }
    return out;
}

namespace {

// Time and RMS over the run; peak-to-peak where at least 1 % of its peak,
// not a number where that is one point only (below the record's spacing
// there, which `resolution` gives).
Crossing crossing_of(const Run& r, std::span<const double> t, const std::vector<double>& p) {
    double w = 0, first = 0, peak = 0;
    std::size_t at = r.first;
    for (std::size_t i = r.first; i <= r.last; ++i) {
        w += p[i];
        first += p[i] * t[i];
        if (p[i] > peak) at = i;
        peak = std::max(peak, p[i]);
    }
    Crossing c;
    c.time = first / w;
    double second = 0;
    std::size_t lo = r.last, hi = r.first;
    for (std::size_t i = r.first; i <= r.last; ++i) {
        second += p[i] * (t[i] - c.time) * (t[i] - c.time);
        if (p[i] >= 0.01 * peak) {
            lo = std::min(lo, i);
            hi = std::max(hi, i);
        }
    }
    c.rms = std::sqrt(second / w);
    c.resolution = std::max(at + 1 < t.size() ? t[at + 1] - t[at] : 0.0, at > 0 ? t[at] - t[at - 1] : 0.0);
    c.pp = hi > lo ? t[hi] - t[lo] : NAN;
    return c;
}

}  // namespace

std::vector<double> band_probability(std::span<const Distribution> points, double lo, double hi, std::size_t from,
                                     std::size_t to) {
    std::vector<double> p(points.size(), 0.0);
    Probe bottom{lo}, top{hi};
    for (std::size_t i = from; i < to; ++i) {
        if (i + PREFETCH_AHEAD < to) {
            prefetch(points[i + PREFETCH_AHEAD], bottom);
            prefetch(points[i + PREFETCH_AHEAD], top);
        }
        if (!points[i].empty()) p[i] = within(points[i], bottom, top);
    }
    return p;
}

namespace {

std::size_t nearest(std::span<const double> t, double at) {
    const auto it = std::lower_bound(t.begin(), t.end(), at);
    if (it == t.begin()) return 0;
    if (it == t.end()) return t.size() - 1;
    const std::size_t k = static_cast<std::size_t>(it - t.begin());
    return at - t[k - 1] <= t[k] - at ? k - 1 : k;
}

// The mean time of a level's band probability on either side of a time,
// within a window: the run about each side's peak, as for the crossings.
// The levels' own noise puts `baseline` into the band wherever the eye is
// open; only what the edges add to it counts. `hidden` when that baseline
// is more than a share of the edges' peak: the edge cannot be timed.
struct Sides {
    double before = NAN, after = NAN;
    bool hidden = false;
};
Sides level_sides(std::span<const double> t, std::span<const Distribution> points, double level, double half_band,
                  double baseline, double split, double from, double to) {
    const auto index = [t](double at) {
        return static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), at) - t.begin());
    };
    const auto end = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), to) - t.begin());
    std::vector<double> p = band_probability(points, level - half_band, level + half_band, index(from), end);
    const double highest = *std::max_element(p.begin(), p.end());
    for (double& x : p) x = std::max(0.0, x - baseline);
    Sides out;
    out.hidden = !(baseline <= HIDDEN_EDGE * highest);
    const auto side_mean = [&](std::size_t lo, std::size_t hi) {
        if (lo >= hi) return static_cast<double>(NAN);
        const auto peak = std::max_element(p.begin() + static_cast<long>(lo), p.begin() + static_cast<long>(hi));
        if (!(*peak > 0)) return static_cast<double>(NAN);
        std::size_t first = static_cast<std::size_t>(peak - p.begin()), last = first;
        while (first > lo && p[first - 1] >= 0.1 * *peak) --first;
        while (last + 1 < hi && p[last + 1] >= 0.1 * *peak) ++last;
        const Run r = widened(p, first, last);
        double w = 0, m = 0;
        for (std::size_t i = std::max(r.first, lo); i <= r.last && i < hi; ++i) {
            w += p[i];
            m += p[i] * t[i];
        }
        return m / w;
    };
    const std::size_t mid = index(split);
    out.before = side_mean(0, mid);
    out.after = side_mean(mid, t.size());
    return out;
}

// The band's mean probability over the central 20 % of the interval: what
// the levels' noise alone puts there.
double centre_band(std::span<const double> t, std::span<const Distribution> points, double centre, double ui,
                   double level, double half_band) {
    const auto first = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), centre - 0.1 * ui) - t.begin());
    const auto end = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), centre + 0.1 * ui) - t.begin());
    const std::vector<double> p = band_probability(points, level - half_band, level + half_band, first, end);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = first; i < end; ++i)
        if (!points[i].empty()) {
            sum += p[i];
            ++n;
        }
    return n > 0 ? sum / static_cast<double>(n) : 0;
}

}  // namespace

EyeResult analyse(std::span<const double> t, std::span<const Distribution> points, const EyeSetup& setup) {
    EyeResult out;
    if (t.size() != points.size()) {
        out.problem = NO_DATA;
        return out;
    }
    // The threshold and the rough levels from every few points: they only
    // place the bands, and a full walk of every distribution is the bulk of
    // the work.
    std::size_t valid = 0;
    for (const Distribution& d : points) valid += d.empty() ? 0 : 1;
    if (valid == 0) {
        out.problem = NO_DATA;
        return out;
    }
    const std::size_t stride = std::max<std::size_t>(1, valid / 128);
    Moments all, up, down;
    for (std::size_t i = 0; i < points.size(); i += stride) {
        if (i + PREFETCH_AHEAD * stride < points.size()) prefetch(points[i + PREFETCH_AHEAD * stride]);
        if (!points[i].empty()) all.add(moments(points[i]));
    }
    if (!(all.mass > 0)) {
        out.problem = NO_DATA;
        return out;
    }
    EyeFigures f;
    f.threshold = all.mean();
    for (std::size_t i = 0; i < points.size(); i += stride)
        if (!points[i].empty()) split_moments(points[i], f.threshold, up, down);
    // Two levels, not one spread about its mean: one Gaussian split at its
    // mean has halves 1.6 sigma apart and 0.6 sigma wide each (1.33 times
    // their widths' sum). An eye of Q 3 keeps its levels 3 times their
    // widths' sum apart, less what the crossings add to the widths here.
    if (!(up.mass > 0) || !(down.mass > 0) || !(up.mean() - down.mean() > 1.6 * (up.sigma() + down.sigma()))) {
        out.problem = NO_EYE;
        return out;
    }
    const double rough = up.mean() - down.mean();
    const std::vector<double> p =
        band_probability(points, f.threshold - 0.05 * rough, f.threshold + 0.05 * rough, 0, points.size());
    const std::vector<Run> runs = crossing_runs(p);
    if (runs.empty() || (!setup.ui_ns && runs.size() < 2)) {
        out.problem = NO_CROSSINGS;
        return out;
    }
    f.first = crossing_of(runs[0], t, p);
    if (setup.ui_ns) {
        f.ui = *setup.ui_ns;
        if (!(f.ui > 0) || f.ui > t.back() - t.front()) {
            out.problem = UI_TOO_LONG;
            return out;
        }
        // The crossing one interval on; where the record ends before it,
        // the first one's jitter stands for it.
        f.second = {f.first.time + f.ui, f.first.rms, f.first.pp, f.first.resolution};
        for (std::size_t k = 1; k < runs.size(); ++k) {
            const Crossing c = crossing_of(runs[k], t, p);
            if (std::abs(c.time - (f.first.time + f.ui)) < 0.25 * f.ui) f.second = c;
        }
    } else {
        f.second = crossing_of(runs[1], t, p);
        f.ui = f.second.time - f.first.time;
    }

    // The levels over the central 20 % of the interval.
    const double centre = f.first.time + f.ui / 2;
    Moments one, zero;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (std::abs(t[i] - centre) > 0.1 * f.ui) continue;
        if (i + PREFETCH_AHEAD < t.size()) prefetch(points[i + PREFETCH_AHEAD]);
        if (!points[i].empty()) split_moments(points[i], f.threshold, one, zero);
    }
    if (!(one.mass > 0) || !(zero.mass > 0)) {
        const std::size_t k = nearest(t, centre);
        if (points[k].empty()) {
            out.problem = NO_DATA;
            return out;
        }
        split_moments(points[k], f.threshold, one, zero);
    }
    if (!(one.mass > 0) || !(zero.mass > 0) || !(one.mean() > zero.mean())) {
        out.problem = NO_EYE;
        return out;
    }
    f.one = one.mean();
    f.zero = zero.mean();
    f.sigma_one = one.sigma();
    f.sigma_zero = zero.sigma();
    f.amplitude = f.one - f.zero;
    const double k = setup.sigmas, kb = q_of_ber(setup.ber);
    f.height = (f.one - k * f.sigma_one) - (f.zero + k * f.sigma_zero);
    f.height_ber = (f.one - kb * f.sigma_one) - (f.zero + kb * f.sigma_zero);
    f.width = (f.second.time - k * f.second.rms) - (f.first.time + k * f.first.rms);
    const std::size_t at = nearest(t, f.first.time);
    f.crossing_percent = points[at].empty() ? NAN : (moments(points[at]).mean() - f.zero) / f.amplitude * 100;
    const double noise = f.sigma_one + f.sigma_zero;
    f.q = f.amplitude / noise;
    f.snr_db = 10 * std::log10(f.amplitude * f.amplitude / (f.sigma_one * f.sigma_one + f.sigma_zero * f.sigma_zero));

    // Rising edges pass 20 % before the crossing and 80 % after it, falling
    // ones the other way round.
    const double band = 0.05 * f.amplitude, from = f.first.time - f.ui / 2, to = f.first.time + f.ui / 2;
    const double y20 = f.zero + 0.2 * f.amplitude, y80 = f.zero + 0.8 * f.amplitude;
    const Sides low =
        level_sides(t, points, y20, band, centre_band(t, points, centre, f.ui, y20, band), f.first.time, from, to);
    const Sides high =
        level_sides(t, points, y80, band, centre_band(t, points, centre, f.ui, y80, band), f.first.time, from, to);
    if (low.hidden || high.hidden) {
        f.rise = f.fall = NAN;
        f.edge_problem = EDGES_HIDDEN;
    } else {
        f.rise = high.after - low.before;
        f.fall = low.after - high.before;
    }
    out.figures = f;
    return out;
}

}  // namespace zn::eye

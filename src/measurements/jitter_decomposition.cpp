#include "measurements/jitter_decomposition.h"

#include "core/numeric.h"
#include "measurements/eye_figures.h"

#include <algorithm>
#include <cmath>

namespace zn::jitter {

namespace {

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
// The multiplier of sigma that leaves probability p in one tail.
double q_of(double p) { return -normal_quantile(std::clamp(p, 0.0, 1.0)); }

// Half the amplitude, when no threshold is given: halfway between the 5th
// and 95th percentiles of the points' mean voltages (of every few points:
// a whole walk of every distribution would be most of the work).
double levels_midpoint(std::span<const eye::Distribution> points) {
    std::vector<double> means;
    const std::size_t stride = std::max<std::size_t>(1, points.size() / 512);
    for (std::size_t i = 0; i < points.size(); i += stride)
        if (!points[i].empty()) {
            const eye::Moments m = eye::moments(points[i]);
            if (m.mass > 0) means.push_back(m.mean());
        }
    if (means.empty()) return NAN;
    return (percentile_inplace(means, 5) + percentile_inplace(means, 95)) / 2;
}

// The probability of being above the threshold at each point (NaN without
// data), and its least and greatest.
struct Above {
    std::vector<double> p;
    double lowest = 1, highest = 0;
};
Above above_of(std::span<const eye::Distribution> points, double threshold) {
    Above a;
    a.p.assign(points.size(), NAN);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].empty()) continue;
        eye::Probe at{threshold};
        a.p[i] = 1 - eye::below(points[i], at);
        a.lowest = std::min(a.lowest, a.p[i]);
        a.highest = std::max(a.highest, a.p[i]);
    }
    return a;
}

// A crossing's points [first, last] with its CDF `g(i)` there, the points
// without data left out.
template <class Cdf>
Crossing crossing_over(std::span<const double> t, Cdf g, std::size_t first, std::size_t last, Edge edge) {
    Crossing c;
    c.edge = edge;
    for (std::size_t i = first; i <= last; ++i)
        if (const double v = g(i); std::isfinite(v)) {
            c.t.push_back(t[i]);
            c.cdf.push_back(std::clamp(v, 0.0, 1.0));
        }
    return c;
}

// Rising and falling edges of the probability of being above the threshold.
std::vector<Crossing> edges(std::span<const double> t, const std::vector<double>& above) {
    std::vector<Crossing> out;
    const std::size_t n = above.size();
    int state = 0;  // -1 below 10 %, 1 above 90 %
    std::size_t last_in_state = 0, previous_end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = above[i];
        if (!std::isfinite(p)) continue;
        const int s = p < 0.1 ? -1 : p > 0.9 ? 1 : 0;
        if (s == 0) continue;
        if (state != 0 && s != state) {
            const bool rising = s == 1;
            const auto g = [&](std::size_t k) { return rising ? above[k] : 1 - above[k]; };
            // Out along both tails while they keep falling.
            std::size_t a = last_in_state, b = i;
            while (a > previous_end && std::isfinite(g(a - 1)) && g(a - 1) <= g(a) && g(a - 1) > 0) --a;
            while (b + 1 < n && std::isfinite(g(b + 1)) && 1 - g(b + 1) <= 1 - g(b) && 1 - g(b + 1) > 0) ++b;
            out.push_back(crossing_over(t, g, a, b, rising ? Edge::rising : Edge::falling));
            previous_end = b;
        }
        state = s;
        last_in_state = i;
    }
    return out;
}

// An eye's crossings: each run of a band's probability about the threshold,
// summed up into a CDF.
std::vector<Crossing> eye_crossings(std::span<const double> t, std::span<const eye::Distribution> points,
                                    double threshold, double half_band) {
    std::vector<Crossing> out;
    const std::vector<double> p =
        eye::band_probability(points, threshold - half_band, threshold + half_band, 0, points.size());
    for (const eye::Run& r : eye::crossing_runs(p)) {
        double total = 0;
        for (std::size_t i = r.first; i <= r.last; ++i) total += p[i];
        if (!(total > 0)) continue;
        std::vector<double> g(p.size(), NAN);
        double sum = 0;
        for (std::size_t i = r.first; i <= r.last; ++i) {
            g[i] = (sum + p[i] / 2) / total;  // each point's share centred on it
            sum += p[i];
        }
        out.push_back(crossing_over(
            t, [&g](std::size_t k) { return g[k]; }, r.first, r.last, Edge::either));
    }
    return out;
}

// Mean, RMS and the 0.1 %-99.9 % span of a crossing's CDF.
void describe(Crossing& c) {
    std::vector<double> g = c.cdf;
    for (std::size_t i = 1; i < g.size(); ++i) g[i] = std::max(g[i], g[i - 1]);
    // The probability below the first point sits on it, each step's between
    // its points, and what is left above the last point on that.
    std::vector<std::array<double, 2>> masses;  // probability, time
    if (!g.empty()) masses.push_back({g.front(), c.t.front()});
    for (std::size_t i = 1; i < g.size(); ++i) masses.push_back({g[i] - g[i - 1], (c.t[i] + c.t[i - 1]) / 2});
    if (!g.empty()) masses.push_back({1 - g.back(), c.t.back()});
    double mass = 0, first = 0;
    for (const auto& [m, at] : masses) {
        mass += m;
        first += m * at;
    }
    c.mean = mass > 0 ? first / mass : NAN;
    double second = 0;
    for (const auto& [m, at] : masses) second += m * (at - c.mean) * (at - c.mean);
    c.rms = mass > 0 ? std::sqrt(second / mass) : NAN;
    // The span's ends, between the points around each level.
    const auto at_level = [&](double level) {
        const auto it = std::lower_bound(g.begin(), g.end(), level);
        if (it == g.begin()) return c.t.front();
        if (it == g.end()) return c.t.back();
        const std::size_t k = static_cast<std::size_t>(it - g.begin());
        const double w = g[k] > g[k - 1] ? (level - g[k - 1]) / (g[k] - g[k - 1]) : 1;
        return c.t[k - 1] + w * (c.t[k] - c.t[k - 1]);
    };
    c.pp = g.empty() ? NAN : at_level(0.999) - at_level(0.001);
}

struct Line {
    double slope = 0, intercept = 0, chi2 = HUGE_VAL, r2 = 0;
};

// Weighted least squares of y on x; chi2 the weighted residuals, r2 the
// unweighted fit's share of the variance explained.
Line fit_line(std::span<const double> x, std::span<const double> y, std::span<const double> w) {
    double sw = 0, sx = 0, sy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sw += w[i];
        sx += w[i] * x[i];
        sy += w[i] * y[i];
    }
    const double mx = sx / sw, my = sy / sw;
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += w[i] * (x[i] - mx) * (x[i] - mx);
        sxy += w[i] * (x[i] - mx) * (y[i] - my);
        syy += w[i] * (y[i] - my) * (y[i] - my);
    }
    Line l;
    if (!(sxx > 0) || !(syy > 0)) return l;
    l.slope = sxy / sxx;
    l.intercept = my - l.slope * mx;
    l.chi2 = std::max(0.0, syy - sxy * sxy / sxx);
    l.r2 = sxy * sxy / (sxx * syy);
    return l;
}

}  // namespace

double tail_probability(const TailFit& f, double t, bool left) {
    return f.weight * phi(left ? (t - f.mu) / f.sigma : (f.mu - t) / f.sigma);
}

std::optional<TailFit> fit_tail(std::span<const double> t, std::span<const double> probability, bool left,
                                double samples) {
    const double floor = 3 / std::max(samples, 1.0);
    std::vector<double> x, p;
    for (std::size_t i = 0; i < std::min(t.size(), probability.size()); ++i)
        if (probability[i] >= floor && probability[i] > 0 && probability[i] <= 0.25) {
            x.push_back(t[i]);
            p.push_back(probability[i]);
        }
    if (x.size() < 4) return std::nullopt;
    const double highest = *std::max_element(p.begin(), p.end());
    std::vector<double> y(p.size()), w(p.size());
    // Each point on the Q scale, weighted by its counting noise there: a
    // probability of `samples` triggers, through the quantile's slope.
    const auto line_at = [&](double weight) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            y[i] = normal_quantile(p[i] / weight);
            const double density = std::exp(-y[i] * y[i] / 2) / std::sqrt(2 * M_PI) * weight;
            w[i] = density * density * samples / (p[i] * (1 - p[i]));
        }
        return fit_line(x, y, w);
    };
    // The Dirac's weight that makes the tail straightest: a grid, then
    // golden sections about its best.
    const auto weight = [&](int k, int steps) { return highest + (1 - highest) * (k + 1.0) / steps; };
    constexpr int STEPS = 32;
    int best = STEPS - 1;
    double best_chi2 = line_at(weight(best, STEPS)).chi2;
    for (int k = 0; k < STEPS - 1; ++k)
        if (const double chi2 = line_at(weight(k, STEPS)).chi2; chi2 < best_chi2) {
            best = k;
            best_chi2 = chi2;
        }
    double lo = std::max(weight(best - 1, STEPS), highest * (1 + 1e-9));
    double hi = weight(std::min(best + 1, STEPS - 1), STEPS);
    // Each step keeps one of its two inner points, so it fits one new line.
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
    double fa = line_at(a).chi2, fb = line_at(b).chi2;
    for (int k = 0; k < 24; ++k) {  // to a millionth of a grid step
        if (fa <= fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - golden * (hi - lo);
            fa = line_at(a).chi2;
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + golden * (hi - lo);
            fb = line_at(b).chi2;
        }
    }
    const Line l = line_at((lo + hi) / 2);
    // The early tail rises with t, the late one falls.
    if (left ? !(l.slope > 0) : !(l.slope < 0)) return std::nullopt;
    TailFit f;
    f.sigma = std::abs(1 / l.slope);
    f.mu = -l.intercept / l.slope;
    f.weight = (lo + hi) / 2;
    f.r2 = l.r2;
    f.points = x.size();
    return f;
}

JitterResult analyse_jitter(std::span<const double> t, std::span<const eye::Distribution> points,
                            const JitterSetup& setup) {
    JitterResult out;
    const std::size_t n = std::min(t.size(), points.size());
    t = t.first(n);
    points = points.first(n);
    if (std::all_of(points.begin(), points.end(), [](const eye::Distribution& d) { return d.empty(); })) {
        out.problem = NO_DATA;
        return out;
    }
    // Edges at the threshold given, else halfway between the levels; an eye,
    // whose edges share their crossings, shows none: its crossings are read
    // at its crossing level.
    out.threshold = setup.threshold.value_or(levels_midpoint(points));
    Above above = above_of(points, out.threshold);
    if (!std::isfinite(out.threshold) || above.highest < 0.01 || above.lowest > 0.99) {
        out.problem = THRESHOLD_OUTSIDE;
        return out;
    }
    out.crossings = edges(t, above.p);
    if (out.crossings.empty()) {
        eye::EyeSetup es;
        es.ui_ns = setup.ui_ns;
        if (const eye::EyeResult e = eye::analyse(t, points, es); e.figures) {
            const eye::EyeFigures& f = *e.figures;
            if (!setup.threshold && std::isfinite(f.crossing_percent))
                out.threshold = f.zero + f.crossing_percent / 100 * f.amplitude;
            out.crossings = eye_crossings(t, points, out.threshold, 0.05 * f.amplitude);
        }
        out.transition_density = 0.5;
    }
    if (out.crossings.empty()) {
        out.problem = NO_CROSSINGS;
        return out;
    }
    for (Crossing& c : out.crossings) describe(c);
    const double first = out.crossings.front().mean;
    if (setup.ui_ns) {
        out.ui = *setup.ui_ns;
    } else if (out.crossings.size() >= 2) {
        out.ui = (out.crossings.back().mean - first) / static_cast<double>(out.crossings.size() - 1);
    }
    for (Crossing& c : out.crossings)
        c.tie = out.ui > 0 ? c.mean - (first + std::round((c.mean - first) / out.ui) * out.ui) : 0;

    // The first crossing's tails, above the floor that its samples resolve.
    const auto tails = [&](const Crossing& c) -> std::optional<std::array<TailFit, 2>> {
        std::vector<double> late(c.cdf.size());
        for (std::size_t i = 0; i < c.cdf.size(); ++i) late[i] = 1 - c.cdf[i];
        const auto l = fit_tail(c.t, c.cdf, true, setup.samples), r = fit_tail(c.t, late, false, setup.samples);
        if (!l || !r) return std::nullopt;
        return std::array{*l, *r};
    };
    const auto fitted = tails(out.crossings.front());
    if (!fitted) {
        out.problem = THIN_TAILS;
        return out;
    }
    Decomposition d;
    d.left = (*fitted)[0];
    d.right = (*fitted)[1];
    const double rho = out.transition_density, ber = setup.ber;
    d.rj = (d.left.sigma + d.right.sigma) / 2;
    d.dj = std::max(0.0, d.right.mu - d.left.mu);
    d.tj = (d.right.mu + d.right.sigma * q_of(ber / (rho * d.right.weight))) -
        (d.left.mu - d.left.sigma * q_of(ber / (rho * d.left.weight)));
    out.decomposition = d;

    // The bathtub: the first crossing's late tail against the next one's
    // early tail (the first one's, a unit interval on, where there is no next).
    if (!(out.ui > 0)) {
        out.bathtub_problem = NO_UI;
        return out;
    }
    TailFit next = d.left;
    next.mu += out.ui;
    if (out.crossings.size() >= 2 && std::abs(out.crossings[1].mean - first - out.ui) < 0.25 * out.ui)
        if (const auto later = tails(out.crossings[1])) next = (*later)[0];
    constexpr int POINTS = 201;
    for (int k = 0; k < POINTS; ++k) {
        const double at = first + out.ui * k / (POINTS - 1);
        out.bathtub.push_back({at, rho * (tail_probability(d.right, at, false) + tail_probability(next, at, true))});
    }
    const double open = d.right.mu + d.right.sigma * q_of(ber / (rho * d.right.weight));
    const double close = next.mu - next.sigma * q_of(ber / (rho * next.weight));
    out.eye_width = std::max(0.0, close - open);
    return out;
}

}  // namespace zn::jitter

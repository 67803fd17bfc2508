/*
 * Reads a step response as reflections along a line. calibrate finds the level before the launch
 * step, the height of the step and its timing; the other functions take that Calibration to turn
 * volts into reflection coefficients, and those into impedance. region_impedance and
 * largest_discontinuity scan a time window with it, the latter skipping the launch edge. Nothing
 * is kept between calls, so a trace has to be read with the calibration that belongs to it.
 */
#include "measurements/tdr.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zn::tdr {

namespace {

struct Trace {
    std::vector<double> t, v;  // the points that hold data
};

Trace valid_points(std::span<const double> t, std::span<const double> v) {
    Trace out;
    for (std::size_t i = 0; i < std::min(t.size(), v.size()); ++i)
        if (std::isfinite(t[i]) && std::isfinite(v[i])) {
            out.t.push_back(t[i]);
            out.v.push_back(v[i]);
        }
    return out;
}

// An empty span would give 0/0, so callers pass at least one value.
double mean_of(std::span<const double> v) {
    double s = 0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

double sigma_of(std::span<const double> v) {
    const double m = mean_of(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size()));
}

// The first time from index `from` on where the trace reaches `level` going
// up, between the two points around it.
std::optional<double> rising_crossing(const Trace& tr, std::size_t from, double level) {
    // Starts at 1 at the earliest because each step also reads the point before.
    for (std::size_t k = std::max<std::size_t>(from, 1); k < tr.v.size(); ++k) {
        if (tr.v[k] < level || tr.v[k - 1] >= level) continue;
        // The test above leaves v[k-1] < level <= v[k], so the divisor is positive and w lies
        // above 0 and at most 1. For level 0.5 between 0.2 at 10 ns and 0.6 at 11 ns, w is 0.75
        // and the crossing 10.75 ns.
        const double w = (level - tr.v[k - 1]) / (tr.v[k] - tr.v[k - 1]);
        return tr.t[k - 1] + w * (tr.t[k] - tr.t[k - 1]);
    }
    return std::nullopt;
}

// The incident level: the first window after `from` flat within its own
// noise and well above the base, followed on for as long as the trace stays
// at its level; the median of the run's later half, where the launch's
// tail has died away.
std::optional<double> first_plateau(const Trace& tr, std::size_t from, double base, double span, double sigma) {
    // 1000 points give windows of 15, 100 points the minimum of 4.
    const std::size_t n = tr.v.size(), width = std::max<std::size_t>(4, n / 64);
    for (std::size_t s = from; s + width <= n; ++s) {
        const auto window = std::span<const double>(tr.v).subspan(s, width);
        const auto [lo, hi] = std::minmax_element(window.begin(), window.end());
        // For a window 0.2 V above the base the tolerance is 2 mV, or six sigma where noise makes
        // that larger. The quarter-span test below keeps the equally flat base from passing as the
        // plateau.
        const double m = mean_of(window), tolerance = std::max(0.01 * (m - base), 6 * sigma);
        if (!(m - base > 0.25 * span) || *hi - *lo > tolerance) continue;
        std::size_t end = s + width;
        while (end < n && std::abs(tr.v[end] - m) <= tolerance) ++end;
        // A run from index 100 up to 160 is read from 130 on.
        std::vector<double> settled(tr.v.begin() + static_cast<long>(s + (end - s) / 2),
                                    tr.v.begin() + static_cast<long>(end));
        return percentile(settled, 50);
    }
    return std::nullopt;
}

}  // namespace

CalibrationResult calibrate(std::span<const double> t, std::span<const double> v,
                            std::optional<std::array<double, 2>> incident_region) {
    CalibrationResult out;
    Trace tr = valid_points(t, v);
    const std::size_t n = tr.v.size();
    if (n < 16) {
        out.problem = NO_DATA;
        return out;
    }
    // The starting level roughly, then the step's foot and the base before it.
    const std::size_t head = std::max<std::size_t>(3, n / 20);
    std::vector<double> first(tr.v.begin(), tr.v.begin() + static_cast<long>(head));
    const double start = percentile(first, 50), noise = sigma_of(first);
    // The span reaches to the highest point, later reflections included. With an incident step of
    // 0.2 V and an open end rising to 0.4 V, the quarter-span threshold is 0.1 V, half the
    // incident step.
    const double span = *std::max_element(tr.v.begin(), tr.v.end()) - start;
    if (!(span > 10 * noise) || !(span > 0)) {
        out.problem = NO_STEP;
        return out;
    }
    // The loop needs no bound: span is positive, so the maximum itself exceeds the threshold and
    // ends it.
    std::size_t launch = 0;
    while (tr.v[launch] <= start + 0.25 * span) ++launch;
    // The start's own median lies below a quarter of the span, so points
    // before the launch exist and the foot is found among them.
    std::size_t foot = launch;
    while (foot > 1 && tr.v[foot - 1] > start + 0.1 * span) --foot;
    const auto before = std::span<const double>(tr.v).first(foot);
    // The noise from the start alone: before the foot the step's own slope may
    // have begun.
    const double base = percentile(before, 50), sigma = noise;

    double level = 0;
    if (incident_region) {
        std::vector<double> inside;
        for (std::size_t i = 0; i < n; ++i)
            if (tr.t[i] >= (*incident_region)[0] && tr.t[i] <= (*incident_region)[1]) inside.push_back(tr.v[i]);
        if (inside.empty()) {
            out.problem = REGION_EMPTY;
            return out;
        }
        level = mean_of(inside);
    } else if (const std::optional<double> plateau = first_plateau(tr, launch, base, span, sigma)) {
        level = *plateau;
    } else {
        out.problem = NO_PLATEAU;
        return out;
    }
    const double incident = level - base;
    // Rho divides by this height, so a level at or below the base, or one lost in the noise, is
    // refused.
    if (!(incident > 5 * sigma) || !(incident > 0)) {
        out.problem = FLAT_REGION;
        return out;
    }
    Calibration c;
    c.base = base;
    c.incident = incident;
    // The search starts at the foot, because the launch index may already lie above the half
    // level. If no crossing is found, the launch point's own time stands in.
    c.launch = rising_crossing(tr, foot, base + 0.5 * incident).value_or(tr.t[launch]);
    const std::optional<double> t10 = rising_crossing(tr, foot, base + 0.1 * incident),
                                t90 = rising_crossing(tr, foot, base + 0.9 * incident);
    // A missing 10 % or 90 % crossing gives a rise of 0, and settled_after_launch then returns the
    // launch time itself.
    c.rise = t10 && t90 ? std::max(0.0, *t90 - *t10) : 0;
    out.calibration = c;
    return out;
}

// With base 0.1 V and incident 0.2 V, 0.3 V gives 0 and 0.4 V gives 0.5.
double rho(double volts, const Calibration& c) { return (volts - c.base) / c.incident - 1; }

double volts_of_rho(double r, const Calibration& c) { return c.base + (r + 1) * c.incident; }

double impedance(double r, double z0) {
    if (std::isnan(r)) return r;
    // Without this limit the formula would turn negative: rho 1.1 on 50 ohms would read -1050
    // ohms. Below it, rho 0.5 gives 150 ohms.
    if (r >= 1) return HUGE_VAL;
    if (r <= -1) return 0;
    return z0 * (1 + r) / (1 - r);
}

double settled_after_launch(const Calibration& c) { return c.launch + 1.5 * c.rise; }

std::optional<RegionImpedance> region_impedance(std::span<const double> t, std::span<const double> v,
                                                const Calibration& c, double z0, double from, double to) {
    std::optional<RegionImpedance> out;
    double lo = HUGE_VAL, hi = -HUGE_VAL, sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(t.size(), v.size()); ++i) {
        if (!(t[i] >= from && t[i] <= to) || !std::isfinite(v[i])) continue;
        if (!out) out.emplace();
        const double r = rho(v[i], c);
        sum += r;
        ++count;
        // Impedance never falls as rho rises, so the extremes of rho are also those of impedance
        // and are converted only once, after the loop. Equal values keep the earliest time.
        if (r < lo) {
            lo = r;
            out->t_min = t[i];
            out->v_min = v[i];
        }
        if (r > hi) {
            hi = r;
            out->t_max = t[i];
            out->v_max = v[i];
        }
    }
    if (!out) return out;
    out->min = impedance(lo, z0);
    out->max = impedance(hi, z0);
    // Averaging comes before conversion: rho 0 and 0.5 on 50 ohms give 83.3 ohms, not the 100 that
    // averaging 50 and 150 would.
    out->mean = impedance(sum / static_cast<double>(count), z0);
    return out;
}

std::optional<Discontinuity> largest_discontinuity(std::span<const double> t, std::span<const double> v,
                                                   const Calibration& c, double from, double to) {
    const Trace tr = valid_points(t, v);
    const double start = std::max(from, settled_after_launch(c));
    std::optional<std::size_t> first, worst;
    for (std::size_t i = 0; i < tr.t.size(); ++i) {
        if (tr.t[i] < start || tr.t[i] > to) continue;
        // The first usable point also ends the walk back below, which therefore cannot run into
        // the launch edge.
        if (!first) first = i;
        if (!worst || std::abs(rho(tr.v[i], c)) > std::abs(rho(tr.v[*worst], c))) worst = i;
    }
    if (!worst) return std::nullopt;
    Discontinuity d;
    d.rho = rho(tr.v[*worst], c);
    const double half = std::abs(d.rho) / 2;
    // These stand if the reflection is already at half its peak or more from the first usable
    // point on.
    d.time = tr.t[*first];
    d.volts = tr.v[*first];
    for (std::size_t k = *worst; k > *first; --k) {
        const double a = std::abs(rho(tr.v[k - 1], c)), b = std::abs(rho(tr.v[k], c));
        if (a >= half) continue;
        // For a peak of 0.4, half is 0.2; between 0.1 at 5.0 ns and 0.3 at 5.1 ns, w is 0.5 and
        // the time 5.05 ns. The voltage takes the same weight.
        const double w = b > a ? (half - a) / (b - a) : 1;
        d.time = tr.t[k - 1] + w * (tr.t[k] - tr.t[k - 1]);
        d.volts = tr.v[k - 1] + w * (tr.v[k] - tr.v[k - 1]);
        break;
    }
    return d;
}

double distance_m(double time_ns, double reference_ns, double vprop) {
    constexpr double C = 299792458;  // m/s
    // One nanosecond at vprop 0.66 is about 0.099 m; times before the reference give negative
    // distances.
    return (time_ns - reference_ns) * 1e-9 * C * vprop / 2;
}

}  // namespace zn::tdr

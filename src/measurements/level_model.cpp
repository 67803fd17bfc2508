#include "measurements/level_model.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace zn::eye {

namespace {

// A rise of this many deviations of its two readings' counting noise is
// part of a level, and so is a step whose density is this share of the
// steepest one's (a level's core, however densely it is queried).
constexpr double SIGNIFICANT = 3;
constexpr double DENSE = 0.02;
// A level's whole rise must stand out further: among the steps of a
// plateau's readings, one of three deviations comes every few CDFs.
constexpr double LEVEL_RISE = 5;
constexpr double MIN_WIDTH = 1e-5;  // V, of a step, for its density
// A level whose readings stray this far (chi-square per degree of freedom)
// from one Gaussian is two, where a dip between them shows.
constexpr double SPLIT_CHI2 = 9;
// A flank's tail is fitted from the readings holding at most this share of
// the level on its side, and from at least TAIL_READINGS of them.
constexpr double TAIL_SHARE = 0.2;
constexpr std::size_t TAIL_READINGS = 3;
// Deviations of a flank from the whole fit that chance explains.
constexpr double FLANK_DOUBT = 3;
// A flank is read as a part of its level where that fits better by this
// much chi-square (three deviations for the one value more).
constexpr double PART_GAIN = 9;
// Fits and plateau corrections in turn: the plateaus hold a little of the
// neighbouring tails, and the fits need the plateaus.
constexpr int PASSES = 3;

struct Reading {
    double v, c, var;
};

// One level's readings [a, b] and the plateaus below and above it.
struct Segment {
    std::size_t a, b;
};

struct Plateau {
    double p = 0, var = 0;
};

struct Fit {
    double a = 0, b = 0, var_a = 0, var_b = 0, cov_ab = 0;
    double centre = 0;  // V: the readings' weighted mean
    double chi2 = 0;
    int used = 0;
    bool ok = false;
};

std::vector<Reading> readings_of(std::span<const double> v, std::span<const double> c, double samples) {
    std::vector<Reading> out;
    std::size_t first = 0, last = std::min(v.size(), c.size());
    if (last < 2) return out;
    --last;
    if (last - first >= 2 && c[0] == c[1] && v[0] <= -1.1 + 1e-9) first = 1;
    if (last - first >= 2 && c[last] == c[last - 1] && v[last] >= 1.1 - 1e-9) --last;
    const double n = std::max(samples, 1.0);
    out.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        if (!std::isfinite(v[i]) || !std::isfinite(c[i])) return {};
        const double p = std::clamp(c[i], 0.5 / n, 1 - 0.5 / n);
        out.push_back({v[i], std::clamp(c[i], 0.0, 1.0), p * (1 - p) / n});
    }
    return out;
}

// Runs of steps where the CDF rises beyond its noise or steeply.
std::vector<Segment> rising_runs(const std::vector<Reading>& r) {
    std::vector<Segment> out;
    const std::size_t bins = r.size() - 1;
    std::vector<double> rise(bins), density(bins);
    std::vector<bool> significant(bins);
    double peak = 0, any_peak = 0;
    for (std::size_t j = 0; j < bins; ++j) {
        rise[j] = std::max(0.0, r[j + 1].c - r[j].c);
        density[j] = rise[j] / std::max(r[j + 1].v - r[j].v, MIN_WIDTH);
        significant[j] = rise[j] > SIGNIFICANT * std::sqrt(r[j].var + r[j + 1].var);
        any_peak = std::max(any_peak, density[j]);
        if (significant[j]) peak = std::max(peak, density[j]);
    }
    if (!(peak > 0)) peak = any_peak;
    if (!(peak > 0)) return out;
    for (std::size_t j = 0; j < bins;) {
        const auto rising = [&](std::size_t k) {
            return rise[k] > 0 && (significant[k] || density[k] >= DENSE * peak);
        };
        if (!rising(j)) {
            ++j;
            continue;
        }
        std::size_t k = j;
        while (k + 1 < bins && rising(k + 1)) ++k;
        // A run whose whole rise is within the noise is a plateau's scatter.
        const Reading &lo = r[j], &hi = r[k + 1];
        if (hi.c - lo.c > LEVEL_RISE * std::sqrt(lo.var + hi.var)) out.push_back({j, k + 1});
        j = k + 1;
    }
    // A stretch that only looks flat for the counting noise of a couple of
    // steps inside a level is no plateau: a gap narrower than half of the
    // narrower level beside it joins the two.
    for (std::size_t k = 0; k + 1 < out.size();) {
        const double gap = r[out[k + 1].a].v - r[out[k].b].v;
        const double narrower = std::min(r[out[k].b].v - r[out[k].a].v, r[out[k + 1].b].v - r[out[k + 1].a].v);
        if (gap < 0.5 * narrower) {
            out[k].b = out[k + 1].b;
            out.erase(out.begin() + static_cast<long>(k) + 1);
        } else {
            ++k;
        }
    }
    // More levels than a model holds: the closest ones become one.
    while (out.size() > static_cast<std::size_t>(MAX_LEVELS)) {
        std::size_t best = 0;
        double narrowest = HUGE_VAL;
        for (std::size_t k = 0; k + 1 < out.size(); ++k)
            if (const double gap = r[out[k + 1].a].v - r[out[k].b].v; gap < narrowest) {
                narrowest = gap;
                best = k;
            }
        out[best].b = out[best + 1].b;
        out.erase(out.begin() + static_cast<long>(best) + 1);
    }
    return out;
}

// The readings between two levels, inverse-variance weighted.
Plateau plateau_between(const std::vector<Reading>& r, std::size_t from, std::size_t to) {
    double sw = 0, s = 0;
    for (std::size_t i = from; i <= to; ++i) {
        sw += 1 / r[i].var;
        s += r[i].c / r[i].var;
    }
    return {s / sw, 1 / sw};
}

// A reading of a level's rise: its share of the level, that share on the
// normal-quantile scale, and the weight its noise gives it there.
struct RisePoint {
    double v, g, z, weight, var_g;
};

// The readings of one level's rise, normalised by its plateaus; those too
// close to either plateau for their noise are left out.
std::vector<RisePoint> rise_points(const std::vector<Reading>& r, Segment s, Plateau below, Plateau above) {
    std::vector<RisePoint> out;
    const double w = above.p - below.p;
    if (!(w > 0)) return out;
    out.reserve(s.b - s.a + 1);
    for (std::size_t i = s.a; i <= s.b; ++i) {
        const double g = (r[i].c - below.p) / w;
        const double var_g = (r[i].var + (1 - g) * (1 - g) * below.var + g * g * above.var) / (w * w);
        const double eps = std::max(2 * std::sqrt(var_g), 1e-15);
        if (!(g > eps) || !(g < 1 - eps)) continue;
        const double z = normal_quantile(g);
        const double phi = normal_pdf(z);
        out.push_back({r[i].v, g, z, phi * phi / var_g, var_g});
    }
    return out;
}

// The weighted straight line z = a v + b through points [from, to).
Fit fit_line(const std::vector<RisePoint>& p, std::size_t from, std::size_t to) {
    Fit f;
    if (to < from + 2) return f;
    double sw = 0, sv = 0, sz = 0;
    for (std::size_t k = from; k < to; ++k) {
        sw += p[k].weight;
        sv += p[k].weight * p[k].v;
        sz += p[k].weight * p[k].z;
    }
    const double mv = sv / sw, mz = sz / sw;
    double sxx = 0, sxz = 0;
    for (std::size_t k = from; k < to; ++k) {
        sxx += p[k].weight * (p[k].v - mv) * (p[k].v - mv);
        sxz += p[k].weight * (p[k].v - mv) * (p[k].z - mz);
    }
    if (!(sxx > 0)) return f;
    f.a = sxz / sxx;
    f.b = mz - f.a * mv;
    f.centre = mv;
    for (std::size_t k = from; k < to; ++k) {
        const double e = p[k].z - (f.a * p[k].v + f.b);
        f.chi2 += p[k].weight * e * e;
    }
    const std::size_t n = to - from;
    f.used = static_cast<int>(n);
    // Readings that stray from the line more than their noise says widen
    // its uncertainty accordingly.
    const double inflate = n > 2 ? std::max(1.0, f.chi2 / static_cast<double>(n - 2)) : 1.0;
    f.var_a = inflate / sxx;
    f.var_b = inflate * (1 / sw + mv * mv / sxx);
    f.cov_ab = -inflate * mv / sxx;
    f.ok = f.a > 0 && std::isfinite(f.b);
    return f;
}

Tail tail_of(const Fit& f) { return {f.a, f.b, f.var_a, f.var_b, f.cov_ab, 1}; }

// One value from two estimates of it: the flank's own (noisy, but of the
// flank) and the whole fit's (steady, but biased where the level is not one
// Gaussian). The whole fit is trusted as far as the two agree: the part of
// their squared difference that their noise does not explain counts as its
// error, so a flank that clearly departs from the whole line follows its
// own readings and one within its noise follows the whole. Only what lies
// beyond three deviations counts: a flank's tail grows steeply as its slope
// falls, and a flank of a few noisy readings would otherwise widen it often.
struct Estimate {
    double value, variance;
};
Estimate combined(Estimate flank, Estimate whole) {
    const double d = flank.value - whole.value;
    const double bias = std::max(0.0, d * d - FLANK_DOUBT * FLANK_DOUBT * (flank.variance + whole.variance));
    const double wf = 1 / flank.variance, ww = 1 / (whole.variance + bias);
    return {(wf * flank.value + ww * whole.value) / (wf + ww), 1 / (wf + ww)};
}

// The flank's line from its own fit `f` and the whole fit, both about the
// flank's centre (where slope and height are uncorrelated).
Tail flank_tail(const Fit& f, const Fit& whole) {
    const double v0 = f.centre;
    if (!(f.a > whole.a)) return tail_of(whole);
    const Estimate a = combined({f.a, f.var_a}, {whole.a, whole.var_a});
    const Estimate c = combined({f.a * v0 + f.b, f.var_b + 2 * v0 * f.cov_ab + v0 * v0 * f.var_a},
                                {whole.a * v0 + whole.b, whole.var_b + 2 * v0 * whole.cov_ab + v0 * v0 * whole.var_a});
    return {a.value, c.value - a.value * v0, a.variance, c.variance + v0 * v0 * a.variance, -v0 * a.variance, 1};
}

// The points as the share `share` of them, into `out`: g / share on the
// normal-quantile scale, weighted by its noise there.
void as_share(const std::vector<RisePoint>& p, double share, std::vector<RisePoint>& out) {
    out = p;
    for (RisePoint& q : out) {
        const double g = std::min(q.g / share, 1 - 1e-12);
        q.z = normal_quantile(g);
        const double phi = normal_pdf(q.z);
        q.weight = share * share * phi * phi / q.var_g;
    }
}

// A flank whose outermost readings belong to only a part of the level (a
// level and the transition leaving it, near a crossing): the Gaussian of
// that part, its share of the level searched for where the line fits best.
// Kept only where it fits clearly better than the whole level's share; `p`
// holds the flank's points as a lower flank, outermost first.
std::optional<Tail> part_flank(const std::vector<RisePoint>& p) {
    if (p.size() < TAIL_READINGS + 1) return std::nullopt;
    double largest = 0;
    for (const RisePoint& q : p) largest = std::max(largest, q.g);
    std::vector<RisePoint> scaled;  // one buffer for every share tried
    const auto fit_at = [&](double share) {
        as_share(p, share, scaled);
        return fit_line(scaled, 0, scaled.size());
    };
    const auto chi2 = [&](double share) {
        const Fit f = fit_at(share);
        return f.ok ? f.chi2 : HUGE_VAL;
    };
    // No share can gain more than the whole share's chi-square.
    const double whole = chi2(1);
    if (!(whole > PART_GAIN)) return std::nullopt;
    // Golden sections over the share's logarithm.
    constexpr double R = 0.6180339887498949;
    double lo = std::log(std::min(1.0, largest / 0.95)), hi = 0;
    double x1 = hi - R * (hi - lo), x2 = lo + R * (hi - lo);
    double f1 = chi2(std::exp(x1)), f2 = chi2(std::exp(x2));
    for (int step = 0; step < 24; ++step) {
        if (f1 < f2) {
            hi = x2, x2 = x1, f2 = f1, x1 = hi - R * (hi - lo), f1 = chi2(std::exp(x1));
        } else {
            lo = x1, x1 = x2, f1 = f2, x2 = lo + R * (hi - lo), f2 = chi2(std::exp(x2));
        }
    }
    const double share = std::exp((lo + hi) / 2);
    const Fit f = fit_at(share);
    if (!f.ok || !(whole - f.chi2 > PART_GAIN)) return std::nullopt;
    return Tail{f.a, f.b, f.var_a, f.var_b, f.cov_ab, share};
}

// The flank's points mirrored into a lower flank's (v to -v, g to 1 - g),
// outermost first, and a lower flank's tail mirrored back.
std::vector<RisePoint> mirrored(std::span<const RisePoint> p) {
    std::vector<RisePoint> out(p.rbegin(), p.rend());
    for (RisePoint& q : out) {
        q.v = -q.v;
        q.g = 1 - q.g;
        q.z = -q.z;
    }
    return out;
}
Tail mirrored(Tail t) {
    t.b = -t.b;
    t.cov_ab = -t.cov_ab;
    return t;
}

// Each flank's line from its outer readings `p` (the level's first readings
// for the lower, its last, mirrored, for the upper): the Gaussian of a part
// of the level where one shows, otherwise the flank's line joined with the
// whole fit; the whole fit alone where a flank has too few readings.
void fit_flanks(const std::vector<RisePoint>& p, const Fit& whole, Level& l) {
    l.lower = l.upper = tail_of(whole);
    if (p.size() < TAIL_READINGS) return;
    std::size_t low = 0;
    while (low < p.size() && (low < TAIL_READINGS || p[low].g <= TAIL_SHARE)) ++low;
    if (const auto part = part_flank({p.begin(), p.begin() + static_cast<long>(low)})) {
        l.lower = *part;
    } else if (const Fit f = fit_line(p, 0, low); f.ok) {
        l.lower = flank_tail(f, whole);
    }
    std::size_t high = p.size();
    while (high > 0 && (p.size() - high < TAIL_READINGS || p[high - 1].g >= 1 - TAIL_SHARE)) --high;
    if (const auto part = part_flank(mirrored(std::span(p).subspan(high)))) {
        l.upper = mirrored(*part);
    } else if (const Fit f = fit_line(p, high, p.size()); f.ok) {
        l.upper = flank_tail(f, whole);
    }
}

// A level too thinly read for a line: its rise's mean and spread, with an
// uncertainty as large as the slope itself.
Fit moments_fit(const std::vector<Reading>& r, Segment s) {
    double mass = 0, first = 0, second = 0;
    for (std::size_t j = s.a; j < s.b; ++j) {
        const double d = std::max(0.0, r[j + 1].c - r[j].c), lo = r[j].v, hi = r[j + 1].v;
        mass += d;
        first += d * (lo + hi) / 2;
        second += d * (lo * lo + lo * hi + hi * hi) / 3;
    }
    Fit f;
    if (!(mass > 0)) return f;
    const double mean = first / mass;
    const double sigma = std::max(std::sqrt(std::max(0.0, second / mass - mean * mean)), MIN_WIDTH);
    f.a = 1 / sigma;
    f.b = -mean / sigma;
    f.var_a = f.a * f.a;
    f.var_b = 1 + f.b * f.b;
    f.ok = true;
    return f;
}

double dof_chi2(const Fit& f) { return f.used > 2 ? f.chi2 / (f.used - 2) : 0; }

// The step inside a level where its density dips between two higher parts:
// where a level that is two divides.
std::optional<std::size_t> dip(const std::vector<Reading>& r, Segment s) {
    if (s.b < s.a + 3) return std::nullopt;
    // Each step's density, and the steepest after it (from the right).
    std::vector<double> density(s.b - s.a), right(s.b - s.a, 0.0);
    for (std::size_t j = s.a; j < s.b; ++j)
        density[j - s.a] = std::max(0.0, r[j + 1].c - r[j].c) / std::max(r[j + 1].v - r[j].v, MIN_WIDTH);
    for (std::size_t i = density.size() - 1; i-- > 0;) right[i] = std::max(right[i + 1], density[i + 1]);
    std::optional<std::size_t> best;
    double lowest = HUGE_VAL, left = density[0];
    for (std::size_t i = 1; i + 1 < density.size(); ++i) {
        const double d = density[i];
        if (d < lowest && left > 4 * d && right[i] > 4 * d) {
            lowest = d;
            best = s.a + i;
        }
        left = std::max(left, d);
    }
    return best;
}

}  // namespace

LevelModel fit_levels(std::span<const double> v, std::span<const double> cdf, double samples) {
    LevelModel model;
    const std::vector<Reading> r = readings_of(v, cdf, samples);
    if (r.size() < 2) return model;
    std::vector<Segment> segments = rising_runs(r);
    if (segments.empty()) return model;
    // The plateaus around every level: nothing below the lowest, nothing
    // above the highest.
    std::vector<Plateau> plateaus;
    const auto initial_plateaus = [&] {
        plateaus.assign(segments.size() + 1, Plateau{});
        plateaus.back().p = 1;
        for (std::size_t k = 1; k < segments.size(); ++k) {
            const std::size_t from = segments[k - 1].b, to = segments[k].a;
            plateaus[k] = from <= to ? plateau_between(r, from, to)
                                     : Plateau{(r[to].c + r[from].c) / 2, (r[to].var + r[from].var) / 4};
        }
    };
    initial_plateaus();
    // Each level's Gaussian on the normal-quantile scale (the readings of its
    // rise, normalised by its plateaus, weighted by their noise there) and
    // its flanks, from the fits and plateaus as they stand.
    std::vector<Fit> fits(segments.size());
    std::vector<Level> flanks(segments.size());
    const auto fit_all = [&] {
        fits.resize(segments.size());
        flanks.resize(segments.size());
        for (std::size_t k = 0; k < segments.size(); ++k) {
            const std::vector<RisePoint> p = rise_points(r, segments[k], plateaus[k], plateaus[k + 1]);
            fits[k] = fit_line(p, 0, p.size());
            if (!fits[k].ok) fits[k] = moments_fit(r, segments[k]);
            fit_flanks(p, fits[k], flanks[k]);
        }
    };
    fit_all();
    // A level that one Gaussian does not describe and that dips inside is two.
    for (bool split = true; split && segments.size() < static_cast<std::size_t>(MAX_LEVELS);) {
        split = false;
        for (std::size_t k = 0; k < segments.size() && !split; ++k) {
            if (!(dof_chi2(fits[k]) > SPLIT_CHI2)) continue;
            const std::optional<std::size_t> j = dip(r, segments[k]);
            if (!j) continue;
            segments.insert(segments.begin() + static_cast<long>(k) + 1, Segment{*j + 1, segments[k].b});
            segments[k].b = *j;
            split = true;
        }
        if (split) {
            initial_plateaus();
            fit_all();
        }
    }
    for (int pass = 1; pass < PASSES; ++pass) {
        // Each plateau's readings less the neighbouring levels' flanks there.
        for (std::size_t k = 1; k < segments.size(); ++k) {
            const std::size_t from = segments[k - 1].b, to = segments[k].a;
            if (from > to) continue;
            const Tail &lower = flanks[k - 1].upper, &upper = flanks[k].lower;
            const double w_lower = (plateaus[k].p - plateaus[k - 1].p) * lower.share,
                         w_upper = (plateaus[k + 1].p - plateaus[k].p) * upper.share;
            double sw = 0, s = 0;
            for (std::size_t i = from; i <= to; ++i) {
                const double corrected =
                    r[i].c + w_lower * normal_sf(lower.z(r[i].v)) - w_upper * normal_cdf(upper.z(r[i].v));
                sw += 1 / r[i].var;
                s += corrected / r[i].var;
            }
            plateaus[k].p = std::clamp(s / sw, plateaus[k - 1].p, 1.0);
        }
        fit_all();
    }
    model.count = static_cast<int>(segments.size());
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Fit& f = fits[k];
        Level& l = model.levels[k];
        l.below = plateaus[k].p;
        l.weight = std::max(0.0, plateaus[k + 1].p - plateaus[k].p);
        l.sigma = 1 / f.a;
        l.mean = -f.b / f.a;
        // The level's readings proper: those that stand clear of both
        // plateaus. A step from a plateau's reading into the level is the
        // tail's, not a straight line's.
        const auto clear = [&](std::size_t i) {
            const double below_sd = std::sqrt(r[i].var + plateaus[k].var),
                         above_sd = std::sqrt(r[i].var + plateaus[k + 1].var);
            return r[i].c - plateaus[k].p > 2 * below_sd && plateaus[k + 1].p - r[i].c > 2 * above_sd;
        };
        std::size_t first = segments[k].a, last = segments[k].b;
        while (first <= last && !clear(first)) ++first;
        while (last > first && !clear(last)) --last;
        if (first > last) {
            // No reading inside: the level is its fit alone.
            l.lo = l.hi = l.mean;
        } else {
            l.lo = r[first].v;
            l.hi = r[last].v;
        }
        l.var_a = f.var_a;
        l.var_b = f.var_b;
        l.cov_ab = f.cov_ab;
        l.var_weight = plateaus[k].var + plateaus[k + 1].var;
        l.lower = flanks[k].lower;
        l.upper = flanks[k].upper;
    }
    return model;
}

namespace {

// Where each value of a level is kept, in order.
constexpr double Level::*STORED[] = {&Level::below, &Level::weight, &Level::mean,  &Level::sigma,  &Level::lo,
                                     &Level::hi,    &Level::var_a,  &Level::var_b, &Level::cov_ab, &Level::var_weight};
constexpr double Tail::*TAIL_STORED[] = {&Tail::a, &Tail::b, &Tail::var_a, &Tail::var_b, &Tail::cov_ab, &Tail::share};
constexpr Tail Level::*FLANKS[] = {&Level::lower, &Level::upper};
static_assert(std::size(STORED) + std::size(FLANKS) * std::size(TAIL_STORED) == LEVEL_VALUES);

// The values of level `l` in stored order, each handed to `visit`.
template <typename L, typename Visit>
void each_value(L& l, Visit visit) {
    int j = 0;
    for (const auto member : STORED) visit(j++, l.*member);
    for (const auto flank : FLANKS)
        for (const auto member : TAIL_STORED) visit(j++, (l.*flank).*member);
}

}  // namespace

void store_levels(const LevelModel& model, double* fields) {
    fields[0] = model.count;
    for (int k = 0; k < model.count; ++k)
        each_value(model.levels[static_cast<std::size_t>(k)],
                   [&](int j, const double& value) { fields[1 + k * LEVEL_VALUES + j] = value; });
}

int LevelsView::count() const {
    if (!_f) return 0;
    const double n = _f[0];
    return n >= 1 && n <= MAX_LEVELS ? static_cast<int>(n) : 0;
}

Level LevelsView::operator[](int k) const {
    const double* v = _f + 1 + k * LEVEL_VALUES;
    Level l;
    each_value(l, [&](int j, double& value) { value = v[j]; });
    return l;
}

}  // namespace zn::eye

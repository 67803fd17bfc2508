/*
 * Emulates a four-channel instrument by evaluating closed-form voltage distributions and drawing
 * binomial counts from them. get_cdf fixes a time from the delay and the trigger point, while
 * get_cdf_unsync takes distributions without a time; both hand their model to sample, which runs
 * sample_channel once per channel. There the query voltages are placed adaptively and the
 * acquisition time is waited out. All noise comes from the one _rng, so a seed reproduces results
 * only when the calls come in the same order.
 */
#include "backend/dummy.h"

#include "backend/sample_cache.h"
#include "core/numeric.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace zn::backend {

namespace {

constexpr double kPi = std::numbers::pi;

double gaussian_cdf(double y, double mean, double sd) {
    return 0.5 * (1.0 + dummy_erf((y - mean) / (sd * std::numbers::sqrt2)));
}

// A sine seen at a random phase.
double arcsine_cdf(double y, double scale, double centre) {
    // z is the distance from the centre in amplitudes. acos is undefined outside -1 to 1, hence
    // the two early returns; at the centre the result is acos(0) / pi = 0.5.
    const double z = (y - centre) / scale;
    if (z < -1) return 0;
    if (z > 1) return 1;
    return std::acos(-z) / kPi;
}

// Falls as x grows: 0.5 at 0 and nearly 0 at 10.
double logistic(double x) { return 1.0 / (1.0 + std::exp(x)); }

}  // namespace

double dummy_erf(double x) {
    constexpr double a1 = 0.254829592, a2 = -0.284496736, a3 = 1.421413741, a4 = -1.453152027, a5 = 1.061405429,
                     p = 0.3275911;
    // The polynomial is evaluated for the absolute value of x, and the sign restores the odd
    // symmetry.
    const double s = x >= 0 ? 1.0 : -1.0;
    const double u = 1.0 / (1.0 + p * std::abs(x));
    return s * (1.0 - (((((a5 * u + a4) * u + a3) * u + a2) * u + a1) * u) * std::exp(-x * x));
}

DummyScope::DummyScope(std::optional<std::uint64_t> seed)
    : _rng(seed ? *seed : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()) {
    _offsets.assign(CHANNELS, 0.0);
}

double DummyScope::triggered_cdf(int channel, double t, double y) {
    switch (channel) {
        case 0: {
            const double c = std::cos(2 * kPi * t);
            // The variance has a fixed part, a deviation of 2 mV, and a part that follows the
            // squared slope of the sine. The deviation is therefore 2 mV at the crests and about
            // 22 mV at the zero crossings, as timing jitter would make it.
            return gaussian_cdf(y, 0.5 * std::sin(2 * kPi * t), std::sqrt(4e-6 + 0.0005 * c * c));
        }
        case 1: {
            const double y0 = 10 * std::cos(2 * kPi * t);
            const double y1 = logistic(y0), y2 = logistic(-y0);
            // An equal mixture of four traces: steady at 0, steady at 0.4, and two opposite
            // transitions whose levels add up to 0.4 at any time.
            return 0.25 *
                (gaussian_cdf(y, 0, 0.002) + gaussian_cdf(y, 0.4, 0.002) + gaussian_cdf(y, 0.4 * y1, 0.002) +
                 gaussian_cdf(y, 0.4 * y2, 0.002));
        }
        case 2:
            // The logistic minus 0.5 stays within half a unit either way, so the level swings
            // between about -0.2 and 0.2 V.
            return gaussian_cdf(y, 0.4 * (logistic(20 * std::cos(kPi * t)) - 0.5), 0.002);
        default: {
            const double c = std::cos(3 * kPi * t);
            return gaussian_cdf(y, 0.3 * std::sin(3 * kPi * t), std::sqrt(4e-6 + 0.0003 * c * c));
        }
    }
}

double DummyScope::free_running_cdf(int channel, double y) {
    switch (channel) {
        case 0:
            return arcsine_cdf(y, 0.5, 0);
        case 1:
            return arcsine_cdf(y, 0.2, 0.2);
        case 2:
            return arcsine_cdf(y, 0.4, 0);
        default:
            return arcsine_cdf(y, 0.3, 0);
    }
}

void DummyScope::set_nmin(double nmin, double nmax, double k) {
    // nmax is capped at 4096 but nmin has the last word: 100 and 9000 give 4096, 5000 and 9000
    // give 5000. The next line keeps at least one draw, because the counts are divided by N.
    _n = std::max(round_half_even_ll(nmin), std::min(4096LL, round_half_even_ll(nmax)));
    _n = std::max(_n, 1L);
    // A CDF slot holds VT_QUERIES points, one of them the 1.1 V end point.
    _k = static_cast<int>(std::clamp<long long>(round_half_even_ll(k), 2, VT_QUERIES - 1));
}

std::optional<double> DummyScope::trigger_point() const {
    // The trigger acts on channel 0, a sine of amplitude 0.5 and period 1 ns. A level of 0.25 is
    // crossed rising at 1/12 ns and falling at 0.5 - 1/12 ns; a level at or beyond the peak gives
    // no trigger.
    if (std::abs(_trigger_level) >= 0.5) return std::nullopt;
    const double t0 = std::asin(_trigger_level / 0.5) / (2 * kPi);
    return _trigger_edge == "falling" ? 0.5 - t0 : t0;
}

CdfSet DummyScope::get_cdf(double delay, std::span<const ChannelBounds> bounds, std::optional<double> next_t) {
    return get_cdf(delay, bounds, _n, next_t);
}

// The next time is ignored, since the models can be evaluated at any time without preparation.
CdfSet DummyScope::get_cdf(double delay, std::span<const ChannelBounds> bounds, long N, std::optional<double>) {
    const auto tp = trigger_point();
    if (!tp) throw NoTriggerError();
    const double t = delay + *tp;
    return sample([t](int ch, double y) { return triggered_cdf(ch, t, y); }, bounds, N);
}

CdfSet DummyScope::get_cdf_unsync(std::optional<std::span<const ChannelBounds>> bounds) {
    return get_cdf_unsync(bounds, _n);
}

CdfSet DummyScope::get_cdf_unsync(std::optional<std::span<const ChannelBounds>> bounds, long N) {
    return sample([](int ch, double y) { return free_running_cdf(ch, y); }, bounds, N);
}

void DummyScope::dfu(std::span<double>) {
    throw std::runtime_error("The emulated instrument has no firmware to update");
}

CdfSet DummyScope::sample(const std::function<double(int, double)>& cdf,
                          std::optional<std::span<const ChannelBounds>> bounds, long N) {
    CdfSet out;
    out.channels = CHANNELS;
    // The _k queried points and the fixed end point.
    out.m = _k + 1;
    out.v.resize(static_cast<std::size_t>(CHANNELS * out.m));
    out.cdf.resize(out.v.size());
    out.trigger_rate = 1000.0 / _trigger_holdoff;
    for (int ch = 0; ch < CHANNELS; ++ch) {
        double lo = -1, hi = 1;
        // A channel without bounds of its own is searched from -1 to 1 V.
        if (bounds && static_cast<int>(bounds->size()) > ch) {
            lo = (*bounds)[static_cast<std::size_t>(ch)].low;
            hi = (*bounds)[static_cast<std::size_t>(ch)].high;
        }
        sample_channel([&cdf, ch](double y) { return cdf(ch, y); }, lo, hi, N, out.v_row(ch), out.cdf_row(ch));
    }
    return out;
}

void DummyScope::sample_channel(const std::function<double(double)>& F, double lo, double hi, long N,
                                std::span<double> v, std::span<double> c) {
    const double r = hi - lo;
    auto uniform = [this](double a, double b) { return std::uniform_real_distribution<double>(a, b)(_rng); };
    auto query = [&](double y) {
        // The binomial distribution requires a probability within 0 to 1.
        const double p = std::clamp(F(y), 0.0, 1.0);
        return static_cast<double>(std::binomial_distribution<long>(N, p)(_rng)) / static_cast<double>(N);
    };
    // The same jitter as the device link, so the query grid moves between sweeps.
    const double lo_w = lo + (r > 0 ? uniform(-0.05 * r, 0.02 * r) : 0.0);
    // An empty or reversed range gets no jitter, because a reversed one would hand the uniform
    // distribution its limits in the wrong order.
    const double hi_w = hi + (r > 0 ? uniform(-0.02 * r, 0.05 * r) : 0.0);
    int count = 0;
    v[0] = lo_w;
    c[0] = query(lo_w);
    v[1] = hi_w;
    c[1] = query(hi_w);
    count = 2;
    for (int step = 0; step < _k - 2; ++step) {
        int best = 0;
        // Counting noise can make a CDF step negative; starting below everything still lets an
        // interval be chosen.
        double best_product = -INFINITY;
        for (int j = 0; j + 1 < count; ++j) {
            const double width = v[j + 1] - v[j];
            const double product = width > 0.0002 ? (c[j + 1] - c[j]) * width : 0.0;
            if (product > best_product) {
                best_product = product;
                best = j;
            }
        }
        const double mid = 0.5 * (v[best] + v[best + 1]);
        // Insertion point to the left of equal voltages.
        const int at = static_cast<int>(std::lower_bound(v.begin(), v.begin() + count, mid) - v.begin());
        // Moving from the right end keeps values from being overwritten before they are copied.
        for (int j = count; j > at; --j) {
            v[j] = v[j - 1];
            c[j] = c[j - 1];
        }
        v[at] = mid;
        c[at] = query(mid);
        ++count;
    }
    // The end point is added after the search, so it is never bisected, and it repeats the last
    // measured value instead of drawing a new one.
    v[count] = 1.1;
    c[count] = c[count - 1];
    if (simulate_timing) {
        // A long holdoff takes seconds per point: wait in slices.
        const auto end = std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(_trigger_holdoff / 800000.0));
        // A holdoff of 50 ns waits 62.5 microseconds per channel. Taking the smaller of the
        // remaining time and WAIT_SLICE keeps the last sleep from being asked to pass the end, and
        // the abort check runs before each slice.
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            if (should_abort && should_abort()) throw CloseRequested();
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, WAIT_SLICE));
        }
    }
}

}  // namespace zn::backend

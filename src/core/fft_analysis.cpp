/*
 * Computes the spectrum of a record in dB and reads its main figures. spectrum() trims the record
 * to its measured part, weights it with a window and transforms it, or leaves the levels empty and
 * names the problem. Its levels do not depend on the display unit. offsets() supplies what a unit
 * adds, and analyse() applies that to the noise and the harmonics.
 */
#include "core/fft_analysis.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace zn::fft {

const std::array<WindowRow, 5>& windows() {
    static const std::array<WindowRow, 5> rows{{{Window::flat_top, "Flat-Top"},
                                                {Window::rectangular, "Rectangular"},
                                                {Window::hamming, "Hamming"},
                                                {Window::hann, "Hann"},
                                                {Window::blackman_harris, "Blackman-Harris"}}};
    return rows;
}

const std::array<Unit, 3>& units() {
    static const std::array<Unit, 3> rows{
        {{"dBV RMS", 0, 0, false}, {"dBm", 13.01, -15, false}, {"dBm/Hz", 13.01, -15, true}}};
    return rows;
}

namespace {

// Entry k is the signed weight of cos(2 pi k x). The rectangular window has none, and
// window_values() handles it before coming here.
std::vector<double> coefficients(Window kind) {
    switch (kind) {
        case Window::flat_top:
            return {0.21557895, -0.41663158, 0.277263158, -0.083578947, 0.006947368};
        case Window::hamming:
            return {0.53836, -0.46164};
        case Window::hann:
            return {0.5, -0.5};
        case Window::blackman_harris:
            return {0.35875, -0.48829, 0.14128, -0.01168};
        case Window::rectangular:
            break;
    }
    return {};
}

}  // namespace

// x is the position within the window, from 0 to 1. For Hann, x = 0 gives 0.5 - 0.5 = 0 and x =
// 0.5 gives 0.5 + 0.5 = 1, before scaling.
std::vector<double> window_values(Window kind, std::span<const double> x) {
    if (kind == Window::rectangular) return std::vector<double>(x.size(), 1.0);
    const std::vector<double> a = coefficients(kind);
    std::vector<double> w(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t k = 0; k < a.size(); ++k) w[i] += a[k] * std::cos(2 * std::numbers::pi * k * x[i]);
    const double mean = w.empty() ? 1 : std::accumulate(w.begin(), w.end(), 0.0) / static_cast<double>(w.size());
    // Scaling to a mean of 1 gives a constant signal the same level under each window. A two-point
    // Hann window is zero at both ends, so its mean of 0 must not be divided by.
    if (mean != 0)
        for (double& v : w) v /= mean;
    return w;
}

// Returns a half-open range from the first to past the last valid point: 0,1,0,1,0 gives {1, 4},
// gap included. With no valid point it is the whole record, in which spectrum() then meets the
// missing data.
Span kept_span(const Record& r) {
    const std::size_t n = std::min(r.values.size(), r.valid.size());
    std::size_t first = n, last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!r.valid[i]) continue;
        first = std::min(first, i);
        last = i;
    }
    if (first == n) return {0, r.values.size()};
    return {first, last + 1};
}

Spectrum spectrum(const Record& r, Window window, RealDft& dft) {
    Spectrum s;
    const std::size_t N = std::min(r.values.size(), r.times.size());
    s.points = N;
    // Stays set for the early returns below, until the record has passed its checks.
    s.problem = SpectrumProblem::too_few_points;
    if (N < 2) return s;
    const double d = (r.times[N - 1] - r.times[0]) / static_cast<double>(N - 1);
    // Written as a negation so that a NaN spacing is refused too.
    if (!(d > 0) || !std::isfinite(d)) return s;
    s.d = d;
    s.rbw = 1 / (static_cast<double>(N) * s.d);
    const Span span = kept_span(r);
    const std::size_t M = span.end - span.first;
    for (std::size_t i = span.first; i < span.end; ++i) {
        if ((i < r.valid.size() && !r.valid[i]) || std::isnan(r.values[i])) {
            s.problem = SpectrumProblem::acquiring;
            return s;
        }
        if (std::isinf(r.values[i])) {
            s.problem = SpectrumProblem::not_finite;
            return s;
        }
    }
    if (M < 2) return s;
    s.problem = SpectrumProblem::none;
    // The window spans exactly the kept record, wherever it starts.
    const double t0 = r.times[span.first], t1 = r.times[span.end - 1];
    std::vector<double> x(M), samples(M);
    for (std::size_t i = 0; i < M; ++i) x[i] = t1 > t0 ? (r.times[span.first + i] - t0) / (t1 - t0) : 0;
    const std::vector<double> w = window_values(window, x);
    for (std::size_t i = 0; i < M; ++i) samples[i] = r.values[span.first + i] * w[i];
    const std::vector<double> mag = dft.magnitudes(samples);
    s.level.resize(mag.size());
    s.freq.resize(mag.size());
    for (std::size_t k = 0; k < mag.size(); ++k) {
        // With an unscaled transform, a sine of amplitude 1 centred on a bin has mag / M = 0.5,
        // which gives -6.02 + 3 = -3.02 dB, its RMS level.
        s.level[k] = 20 * std::log10(mag[k] / static_cast<double>(M)) + 3;
        s.freq[k] = static_cast<double>(k) / (static_cast<double>(M) * s.d);
    }
    return s;
}

UnitOffsets offsets(const Unit& unit, double rbw) {
    UnitOffsets o{unit.level_offset, unit.scale_offset};
    if (unit.per_hz) {
        const double B = 10 * std::log10(rbw);
        // The level moves by exactly B, the scale only in whole steps of 5. An rbw of 2e6 gives B
        // = 63.01, so the level drops by 63.01 and the scale rises by 60.
        o.scale += 5 * std::trunc(B / 5);
        o.level -= B;
    }
    return o;
}

namespace {

// Averages the levels strictly between the quartiles, so that peaks and deep notches do not count.
// When none lies between them, as with equal levels, the result is NaN.
double noise_level(const std::vector<double>& level) {
    const double q25 = percentile(level, 25), q75 = percentile(level, 75);
    double sum = 0;
    int n = 0;
    for (double L : level)
        if (L > q25 && L < q75) sum += L, ++n;
    return n ? sum / n : NAN;
}

// The bin nearest to f (the first on a tie).
std::size_t nearest_bin(const std::vector<double>& freq, double f) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < freq.size(); ++k)
        if (std::abs(freq[k] - f) < std::abs(freq[best] - f)) best = k;
    return best;
}

}  // namespace

Analysis analyse(const Spectrum& s, const Unit& unit, const UnitOffsets& o) {
    Analysis a;
    if (s.level.empty()) return a;
    a.peak = static_cast<std::size_t>(std::max_element(s.level.begin(), s.level.end()) - s.level.begin());
    a.peak_freq = s.freq[a.peak];
    a.noise_level = noise_level(s.level) + o.level;
    // A density is already per hertz; otherwise the per-bin level is summed over the bins, so 1000
    // bins add 30 dB.
    a.noise_value = unit.per_hz ? a.noise_level : a.noise_level + 10 * std::log10(static_cast<double>(s.level.size()));
    const std::size_t bins = s.level.size();
    // The first entry is the peak itself, which the distortion below uses as its reference.
    for (int i = 1; i <= 9; ++i) {
        const std::size_t bin = nearest_bin(s.freq, i * a.peak_freq);
        if (bin + 3 > bins) break;  // too near the end to search around
        const std::size_t from = bin >= 2 ? bin - 2 : 0, to = std::min(bin + 3, bins);
        // Two bins either side of a harmonic that reach the peak would read the
        // peak's own level as the harmonic's.
        if (i > 1 && from <= a.peak) {
            a.harmonics.push_back({bin, std::nullopt});
            continue;
        }
        const auto level = s.level.begin();
        a.harmonics.push_back(
            {bin, *std::max_element(level + static_cast<long>(from), level + static_cast<long>(to)) + o.level});
    }
    // A peak at bin 5 or above also ensures that each power read below is set: the second
    // harmonic's search then starts at bin 2 * 5 - 2 = 8, beyond the peak.
    if (a.harmonics.size() >= 2 && a.peak >= 5) {
        double sum = 0;
        for (std::size_t i = 1; i < a.harmonics.size(); ++i) sum += std::pow(10, *a.harmonics[i].power / 10);
        a.thd = 10 * std::log10(sum / std::pow(10, *a.harmonics[0].power / 10));
    }
    return a;
}

// The margins take 120 of the width and 90 of the height, so the cells fill the frame exactly: w =
// 920 gives l = 65, r = 865 and 8 cells of 100.
Grid grid(int w, int h) {
    Grid g;
    g.nw = w < 1200 ? 8 : 16;
    g.nh = h < 800 ? 10 : 20;
    g.l = 65;
    g.r = w - 60 + 5;
    g.t = 35;
    g.b = h - 45 - 10;
    g.dw = (w - 120.0) / g.nw;
    g.dh = (h - 90.0) / g.nh;
    return g;
}

}  // namespace zn::fft

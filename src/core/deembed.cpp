/*
 * Works on traces through their spectrum: a trace is padded into a record five times its length,
 * transformed, divided bin by bin by an S21, transformed back and cut to its middle fifth. The
 * step response runs the other way, multiplying an ideal step's spectrum by a Gaussian and the
 * S21, then timing the rise between level crossings. Both share one routine for applying the S21
 * and borrow the caller's transform object. NaN marks missing data or a rise that cannot be timed.
 */
#include "core/deembed.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace zn {

namespace {

// The record of 5N samples with the trace in its middle fifth.
std::vector<double> extended_record(std::span<const double> y, const std::vector<bool>& valid) {
    const std::size_t n = y.size();
    std::vector<double> record(5 * n);
    std::size_t first = n, last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool has = i < valid.size() && valid[i];
        record[2 * n + i] = has ? y[i] : NAN;
        if (has) {
            first = std::min(first, i);
            last = i;
        }
    }
    // With no valid point the whole middle is NaN, and these indices make both fills spread NaN
    // over the entire record. The caller has already returned for n == 0, where n - 1 would wrap.
    if (first == n) {
        first = 0;
        last = n - 1;
    }
    // The transform treats the record as periodic, so a difference between the first and last
    // values becomes a jump at the record's outer ends, two trace lengths away from the data that
    // is kept.
    std::fill(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(2 * n + first), record[2 * n + first]);
    std::fill(record.begin() + static_cast<std::ptrdiff_t>(2 * n + last), record.end(), record[2 * n + last]);
    return record;
}

std::vector<double> middle_fifth(const std::vector<double>& record) {
    const std::size_t n = record.size() / 5;
    return {record.begin() + static_cast<std::ptrdiff_t>(2 * n), record.begin() + static_cast<std::ptrdiff_t>(3 * n)};
}

// Divides (or multiplies) the bins of a record of n samples, spaced dt ns,
// by the S21 at their frequencies.
void apply_s21(std::vector<std::complex<double>>& bins, std::size_t n, double dt, const S21Table& s21, bool divide) {
    std::vector<double> freq(bins.size());
    // Here n is the record's length, not the trace's. With dt in ns the result is in GHz: 1000
    // samples 0.01 ns apart put bins 0.1 GHz apart.
    for (std::size_t k = 0; k < bins.size(); ++k) freq[k] = static_cast<double>(k) / (static_cast<double>(n) * dt);
    std::vector<std::complex<double>> at(bins.size());
    interpolate_s21(s21, freq, at);
    for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = divide ? bins[k] / at[k] : bins[k] * at[k];
}

}  // namespace

std::vector<double> deembed_trace(std::span<const double> ts, std::span<const double> y, const std::vector<bool>& valid,
                                  const S21Table* s21, RealDft& dft) {
    const std::size_t n = y.size();
    if (n == 0) return {};
    std::vector<double> record = extended_record(y, valid);
    // Returning before the gap check keeps the other points of a trace with holes when there is no
    // S21 to apply.
    if (!s21 || s21->values.empty() || n < 2 || ts.size() != n) return middle_fifth(record);
    // A gap inside the trace would spread over the whole transform.
    if (std::any_of(record.begin(), record.end(), [](double v) { return std::isnan(v); }))
        return std::vector<double>(n, NAN);
    const double dt = (ts[n - 1] - ts[0]) / static_cast<double>(n - 1);
    // Written as a negation so that a NaN spacing is caught along with zero and descending axes.
    if (!(dt > 0) || !std::isfinite(dt)) return middle_fifth(record);
    std::vector<std::complex<double>> bins(record.size() / 2 + 1);
    dft.forward(record, bins);
    apply_s21(bins, record.size(), dt, *s21, true);
    dft.inverse(bins, record);
    return middle_fifth(record);
}

double deembed_gain_db(const S21Table& s21) {
    if (s21.values.empty()) return 0;
    double smallest = INFINITY;
    for (const std::complex<double>& v : s21.values) smallest = std::min(smallest, std::abs(v));
    // A smallest magnitude of 0.01 gives 40 dB; a table entirely above 1 gives a negative gain.
    return smallest > 0 ? -20 * std::log10(smallest) : INFINITY;
}

std::string deembed_gain_warning(const S21Table& s21) {
    const double gain = deembed_gain_db(s21);
    // Infinity must be handled first, as it would also pass the limit test below and be printed as
    // a number.
    if (!std::isfinite(gain)) return "S21 is zero at some frequency: the de-embedded trace cannot be computed.";
    if (gain <= LARGE_DEEMBED_GAIN_DB) return "";
    return "De-embedding amplifies some frequencies by " + fixed_text(gain, 0) +
        " dB: the trace and its noise may grow far beyond what was measured, off the screen.";
}

double first_crossing(std::span<const double> t, std::span<const double> r, double level) {
    if (r.empty()) return NAN;
    if (r[0] >= level) return t[0];
    for (std::size_t i = 1; i < r.size(); ++i) {
        if (r[i] >= level) {
            // The previous sample is below the level, so the divisor is positive. Values 0.2 and
            // 0.6 with level 0.5 give f = 0.75.
            const double f = (level - r[i - 1]) / (r[i] - r[i - 1]);
            return t[i - 1] + f * (t[i] - t[i - 1]);
        }
    }
    // A level never reached yields the last time, not NaN, so callers must rule that case out
    // themselves.
    return t.back();
}

StepCurve step_response(const S21Table* s21, RealDft& dft) {
    constexpr std::size_t n = 65536;
    constexpr double t0 = -20, t1 = 20;
    const double dt = (t1 - t0) / static_cast<double>(n - 1);
    std::vector<double> t(n), u(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = t0 + dt * static_cast<double>(i);
        u[i] = t[i] > 0 ? 1 : 0;
    }
    std::vector<std::complex<double>> bins(n / 2 + 1);
    dft.forward(u, bins);
    for (std::size_t k = 0; k < bins.size(); ++k) {
        const double f = static_cast<double>(k) / (static_cast<double>(n) * dt);
        // The amplitude at 7.6 GHz is exp(-0.5), about 0.61.
        bins[k] *= std::exp(-0.5 * (f / 7.6) * (f / 7.6));
    }
    if (s21 && !s21->values.empty()) apply_s21(bins, n, dt, *s21, false);
    dft.inverse(bins, u);

    StepCurve out;
    for (std::size_t i = 0; i < n; ++i) {
        // The periodic record also falls from 1 back to 0 at its ends; this window keeps that edge
        // out of the minimum and maximum.
        if (t[i] > -2 && t[i] < 4) {
            out.t_ns.push_back(t[i]);
            out.r.push_back(u[i]);
        }
    }
    const auto [lo_it, hi_it] = std::minmax_element(out.r.begin(), out.r.end());
    const double lo = *lo_it, hi = *hi_it;
    // A response that starts above a level (inverted, or its edge before the
    // window) or never reaches it has no rise to time here.
    auto at = [&](double fraction) -> double {
        // Levels are fractions of the full swing, overshoot included: with a minimum of 0 and a
        // peak of 1.1, the 20% level is 0.22.
        const double level = lo + fraction * (hi - lo);
        if (!(hi > lo) || out.r.front() >= level || out.r.back() < level) return NAN;
        return first_crossing(out.t_ns, out.r, level);
    };
    out.rise_20_80_ps = (at(0.8) - at(0.2)) * 1000;
    out.rise_10_90_ps = (at(0.9) - at(0.1)) * 1000;
    out.resolution_ps = dt * 1000;
    return out;
}

namespace {

std::string rise_value_text(double ps, double resolution_ps) {
    if (!std::isfinite(ps)) return "no rising edge in the window";
    if (ps < resolution_ps) return "below " + fixed_text(resolution_ps, 1) + " ps, the record's resolution";
    return fixed_text(ps, 1) + " ps";
}

}  // namespace

std::string rise_time_text(const StepCurve& response) {
    return "20\u201380% Risetime: " + rise_value_text(response.rise_20_80_ps, response.resolution_ps) +
        "\n10\u201390% Risetime: " + rise_value_text(response.rise_10_90_ps, response.resolution_ps);
}

}  // namespace zn

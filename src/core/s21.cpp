/*
 * Resamples complex S21 tables and takes the linear phase out of them. Interpolation treats real
 * and imaginary parts as two separate real curves. Removing the delay first unwraps the phase,
 * because a line can only be fitted once the jumps of whole turns are gone, then rotates each
 * value back by the fitted slope.
 */
#include "core/s21.h"

#include "core/numeric.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zn {

void interpolate_s21(const S21Table& table, std::span<const double> at, std::span<std::complex<double>> out) {
    if (out.size() != at.size()) throw std::invalid_argument("interpolate_s21: output size");
    const std::size_t n = table.values.size();
    std::vector<double> re(n), im(n);
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = table.values[i].real();
        im[i] = table.values[i].imag();
    }
    std::vector<double> out_re(at.size()), out_im(at.size());
    // This walk never steps back, so `at` has to ascend; an empty table yields NaN at every point.
    interp_sorted(at, table.freq_ghz, re, out_re);
    interp_sorted(at, table.freq_ghz, im, out_im);
    for (std::size_t i = 0; i < at.size(); ++i) out[i] = {out_re[i], out_im[i]};
}

std::vector<double> unwrapped_phase(std::span<const std::complex<double>> values) {
    constexpr double pi = std::numbers::pi;
    std::vector<double> phase(values.size());
    double correction = 0;
    double previous = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double raw = std::arg(values[i]);
        if (i > 0) {
            const double step = raw - previous;
            // Phases 3.0 then -3.0 make a step of -6.0, which wraps to about 0.283; the correction
            // grows by 6.283 and the second phase becomes 3.283.
            if (std::abs(step) >= pi) {
                // The step brought into [-pi, pi), a step of +pi kept as it is.
                double wrapped = std::fmod(step + pi, 2 * pi);
                if (wrapped < 0) wrapped += 2 * pi;
                wrapped -= pi;
                if (wrapped == -pi && step > 0) wrapped = pi;
                correction += wrapped - step;
            }
        }
        previous = raw;
        phase[i] = raw + correction;
    }
    return phase;
}

S21Table without_linear_phase(S21Table table) {
    const std::size_t n = table.values.size();
    if (n < 2) return table;
    const std::vector<double> phase = unwrapped_phase(table.values);
    double mean_f = 0, mean_p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mean_f += table.freq_ghz[i];
        mean_p += phase[i];
    }
    mean_f /= static_cast<double>(n);
    mean_p /= static_cast<double>(n);
    double sff = 0, sfp = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Centring on the means gives the slope without solving for the intercept, which stays in
        // the data.
        const double df = table.freq_ghz[i] - mean_f;
        sff += df * df;
        sfp += df * (phase[i] - mean_p);
    }
    // All points at one frequency: no slope to take out.
    if (sff == 0) return table;
    const double slope = sfp / sff;
    // The factor has magnitude 1, so only the phase turns: a slope of -0.5 rad/GHz turns the value
    // at 2 GHz by +1 rad.
    for (std::size_t i = 0; i < n; ++i) table.values[i] *= std::polar(1.0, -slope * table.freq_ghz[i]);
    return table;
}

}  // namespace zn

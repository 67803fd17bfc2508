/*
 * Turns real samples into their non-negative-frequency bins and back with FFTW. Each call with
 * samples looks up the plan for its length, copies the input into that plan's own buffers,
 * executes it and copies the result out, so the caller's memory is never handed to FFTW. Calls on
 * one object share those cached plans and buffers, so two threads must not use it at the same
 * time.
 */
#include "core/real_dft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zn {

// FFTW's buffers and plans for one size, freed together. The inverse plan is
// made on first use; c2r overwrites its input, so it has buffers of its own.
struct RealDft::Plan {
    explicit Plan(std::size_t n_) : n(n_) {
        in = fftw_alloc_real(n);
        out = fftw_alloc_complex(n / 2 + 1);
        if (!in || !out) throw std::bad_alloc();
        // FFTW_ESTIMATE chooses a plan without timing trial transforms, which keeps the first call
        // at a new length cheap.
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
        if (!plan) throw std::runtime_error("no FFT plan for this size");
    }
    ~Plan() {
        if (plan) fftw_destroy_plan(plan);
        if (back) fftw_destroy_plan(back);
        fftw_free(in);
        fftw_free(out);
        fftw_free(back_in);
        fftw_free(back_out);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    void make_inverse() {
        // Later calls reuse the plan, and a size used only forward never pays for the inverse.
        if (back) return;
        back_in = fftw_alloc_complex(n / 2 + 1);
        back_out = fftw_alloc_real(n);
        if (!back_in || !back_out) throw std::bad_alloc();
        back = fftw_plan_dft_c2r_1d(static_cast<int>(n), back_in, back_out, FFTW_ESTIMATE);
        if (!back) throw std::runtime_error("no inverse FFT plan for this size");
    }

    std::size_t n;
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;
    fftw_complex* back_in = nullptr;
    double* back_out = nullptr;
    fftw_plan back = nullptr;
};

RealDft::RealDft() : _plans(KEPT_PLANS) {}
RealDft::~RealDft() = default;

RealDft::Plan& RealDft::plan_for(std::size_t n) {
    // A reference stays valid until the next call with another size.
    return *_plans.get_or_make(n, [n] { return std::make_unique<Plan>(n); });
}

std::vector<double> RealDft::magnitudes(std::span<const double> samples) {
    const std::size_t n = samples.size();
    if (n == 0) return {};
    Plan& p = plan_for(n);
    std::copy(samples.begin(), samples.end(), p.in);
    fftw_execute(p.plan);
    std::vector<double> out(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = std::hypot(p.out[k][0], p.out[k][1]);
    return out;
}

void RealDft::forward(std::span<const double> samples, std::span<std::complex<double>> bins) {
    const std::size_t n = samples.size();
    if (n == 0) return;
    // The spectrum of real input is mirrored, so n / 2 + 1 bins hold all of it: 5 for 8 samples, 4
    // for 7.
    if (bins.size() != n / 2 + 1) throw std::invalid_argument("forward: wrong number of bins");
    Plan& p = plan_for(n);
    std::copy(samples.begin(), samples.end(), p.in);
    fftw_execute(p.plan);
    for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = {p.out[k][0], p.out[k][1]};
}

void RealDft::inverse(std::span<const std::complex<double>> bins, std::span<double> samples) {
    const std::size_t n = samples.size();
    if (n == 0) return;
    // The sample count sets the length, since the bins alone leave it open: 3 bins fit both 4 and
    // 5 samples.
    if (bins.size() != n / 2 + 1) throw std::invalid_argument("inverse: wrong number of bins");
    Plan& p = plan_for(n);
    p.make_inverse();
    for (std::size_t k = 0; k < bins.size(); ++k) {
        p.back_in[k][0] = bins[k].real();
        p.back_in[k][1] = bins[k].imag();
    }
    fftw_execute(p.back);
    // FFTW scales neither direction, so without this a round trip would return every sample n
    // times too large.
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = p.back_out[i] * scale;
}

}  // namespace zn

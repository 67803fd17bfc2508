#include "core/real_dft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zn {

// FFTW's buffers and plan for one size, freed together.
struct RealDft::Plan {
    explicit Plan(std::size_t n_) : n(n_) {
        in = fftw_alloc_real(n);
        out = fftw_alloc_complex(n / 2 + 1);
        if (!in || !out) throw std::bad_alloc();
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
        if (!plan) throw std::runtime_error("no FFT plan for this size");
    }
    ~Plan() {
        if (plan) fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    std::size_t n;
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;
};

RealDft::RealDft() = default;
RealDft::~RealDft() = default;

RealDft::Plan& RealDft::plan_for(std::size_t n) {
    auto& slot = _plans[n];
    if (!slot) slot = std::make_unique<Plan>(n);
    return *slot;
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

}  // namespace zn

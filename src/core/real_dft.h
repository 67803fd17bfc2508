#pragma once
// Real-input DFTs (FFTW, double): r2c gives the N/2 + 1 non-negative-frequency
// bins of N samples, c2r takes them back. Plans are made once per size and
// reused; only the most recently used few are kept, so a length that grows
// point by point during a sweep does not pile up plans.

#include "core/lru_cache.h"

#include <complex>
#include <memory>
#include <span>
#include <vector>

namespace zn {

class RealDft {
public:
    RealDft();
    ~RealDft();
    RealDft(const RealDft&) = delete;
    RealDft& operator=(const RealDft&) = delete;

    // |DFT(samples)| at the N/2 + 1 non-negative frequencies.
    std::vector<double> magnitudes(std::span<const double> samples);
    // DFT(samples) into `bins` (N/2 + 1 of them, unnormalised).
    void forward(std::span<const double> samples, std::span<std::complex<double>> bins);
    // The N samples whose forward() gives `bins` (N/2 + 1 of them): the
    // inverse, normalised by 1/N.
    void inverse(std::span<const std::complex<double>> bins, std::span<double> samples);
    // Plans kept now, for inspection.
    std::size_t plans() const { return _plans.size(); }
    static constexpr std::size_t KEPT_PLANS = 8;

private:
    struct Plan;
    Plan& plan_for(std::size_t n);
    LruCache<std::size_t, std::unique_ptr<Plan>> _plans;
};

}  // namespace zn

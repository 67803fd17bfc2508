#pragma once
// Real-input DFTs (FFTW, double, r2c): the N/2 + 1 non-negative-frequency
// bins of N samples. A plan is made once per size and reused.

#include <complex>
#include <map>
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
    // Plans made so far (one per size), for inspection.
    std::size_t plans() const { return _plans.size(); }

private:
    struct Plan;
    Plan& plan_for(std::size_t n);
    std::map<std::size_t, std::unique_ptr<Plan>> _plans;
};

}  // namespace zn

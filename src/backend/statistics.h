#pragma once
// Everything the sampler derives from one measured CDF: monotonic repair,
// densities, moment terms, quantiles, the fitted trace value and the noise.

#include "backend/instrument.h"
#include "backend/sample_cache.h"

#include <span>

namespace zn::backend {

// Up to 20 passes that shrink every downward step of the CDF; an isolated
// inversion of size d becomes a rise of 0.2 d.
void repair_monotonic(std::span<double> c);

// Slope between neighbouring query points (m - 1 values), voltage steps
// below 1 mV taken as 1 mV, negative or non-finite slopes as 0.
void densities(std::span<const double> y, std::span<const double> c, std::span<double> out);

struct MomentTerms {
    double x;   // mean when the CDF starts at 0
    double x2;  // mean square when the CDF starts at 0
};
MomentTerms moment_terms(std::span<const double> y, std::span<const double> c);

// Voltage at which the CDF reaches q (cdf_quantile of the core numerics).
double quantile(std::span<const double> y, std::span<const double> c, double q);

// Closed-form inverse erf with a = 0.147.
double erfinv_approx(double x);

struct TraceFit {
    double trace;
    double noise;
};
// Centre of a normal distribution fitted to the CDF's 10-90 % part, or the
// median where the fit has too few points or lands outside the quartiles.
TraceFit fit_trace(std::span<const double> y, std::span<const double> c, double q25, double q50, double q75);

// Repairs the CDFs in place and writes the whole point at time index t: CDF
// slots, statistics and trigger rate, each channel's count last. True when a
// channel with data got a NaN trace value (the point is to be taken again).
bool write_point(const SampleCache& cache, int t, CdfSet& set);

}  // namespace zn::backend

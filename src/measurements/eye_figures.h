#pragma once
// The figures of an eye diagram computed from the measured distributions,
// not from a cloud of samples. The conventions (README, "Eye diagrams"):
// - the threshold is the mean of all the distributions;
// - crossings are where the probability of a band of 10 % of the amplitude
//   around the threshold peaks: a run of points where it is at least 10 %
//   of its peak, followed down both flanks while it falls; each crossing's
//   time is that probability's mean over the run, its RMS jitter the
//   deviation, its peak-to-peak jitter the span where it is at least 1 % of
//   the run's peak;
// - one and zero levels: the means of the populations above and below the
//   threshold over the central 20 % of the unit interval, with their sigmas;
// - eye height: (one - k sigma1) - (zero + k sigma0) for k sigmas, and at a
//   bit-error ratio with k = sqrt(2) erfc^-1(2 BER);
// - eye width: (second crossing - k sigma) - (first crossing + k sigma);
// - crossing level: the mean voltage at the first crossing, in % of the
//   amplitude above the zero level;
// - Q factor (one - zero) / (sigma1 + sigma0); signal-to-noise ratio
//   10 log10((one - zero)^2 / (sigma1^2 + sigma0^2)) dB;
// - rise and fall time: between the crossings of 20 % and 80 % of the eye
//   amplitude on either side of the first crossing.

#include "measurements/eye_distribution.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zn::eye {

struct EyeSetup {
    std::optional<double> ui_ns;  // the unit interval; measured from the crossings without one
    double sigmas = 3;
    double ber = 1e-12;
};

struct Crossing {
    double time = 0, rms = 0, pp = 0;  // ns; pp not a number below the record's resolution
    double resolution = 0;             // ns: the record's point spacing at the crossing
};

struct EyeFigures {
    double threshold = 0;
    double ui = 0;  // ns
    Crossing first, second;
    double one = 0, zero = 0, sigma_one = 0, sigma_zero = 0;
    double amplitude = 0;
    double height = 0, height_ber = 0;
    double width = 0;
    double crossing_percent = 0;
    double q = 0, snr_db = 0;
    double rise = 0, fall = 0;  // ns; NaN when an edge cannot be told apart
    std::string edge_problem;   // why they are not a number
};

struct EyeResult {
    std::optional<EyeFigures> figures;
    std::string problem;  // why there are none
};

// The probability of (lo, hi] at every point from `from` to `to` (0
// elsewhere and where nothing is measured).
std::vector<double> band_probability(std::span<const Distribution> points, double lo, double hi, std::size_t from,
                                     std::size_t to);
// A crossing's run of points in a band's probability: where it is at least
// 10 % of its peak (measured CDFs scatter a little probability into the band
// anywhere), followed down both flanks for as long as it keeps falling, so
// its tails count too. Runs cut by either end of the record are left out.
struct Run {
    std::size_t first, last;
};
std::vector<Run> crossing_runs(const std::vector<double>& p);

// The sigma multiplier of a bit-error ratio: sqrt(2) erfc^-1(2 BER).
double q_of_ber(double ber);

// The eye over the axis `t_ns` (ascending) with one distribution per point
// (empty where nothing is measured). Voltages as the distributions hold them.
EyeResult analyse(std::span<const double> t_ns, std::span<const Distribution> points, const EyeSetup& setup);

// The problems said instead of figures.
inline constexpr const char* NO_DATA = "No data";
inline constexpr const char* NO_CROSSINGS = "No crossings found";
inline constexpr const char* UI_TOO_LONG = "The unit interval is longer than the record";
inline constexpr const char* NO_EYE = "No open eye: the levels cannot be told apart";
inline constexpr const char* EDGES_HIDDEN = "The levels' noise hides the edges";

}  // namespace zn::eye

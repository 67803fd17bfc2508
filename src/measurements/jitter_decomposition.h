#pragma once
// Jitter read from the measured distributions, with no waveform rebuilt: at
// a threshold the probability of being above it, delay by delay, is the
// crossing-time CDF of an edge. The conventions (README, "Jitter
// decomposition"):
// - edges: where that probability passes from below 10 % to above 90 %
//   (rising) or back (falling), followed out along both tails while they
//   keep falling. An eye, whose rising and falling edges share their
//   crossings, shows no such passage: its crossings' time distributions are
//   then the probability of a band of 10 % of the amplitude about the
//   threshold, normalised over each crossing;
// - per crossing: mean, RMS, the 0.1 %-99.9 % span as peak-to-peak, and the
//   time-interval error against a grid of unit intervals from the first;
// - decomposition (dual Dirac): each tail of the first crossing's CDF on the
//   Q scale, Q = Phi^-1(G / w), is a line (t - mu) / sigma for the weight w
//   of its Dirac that makes it straightest; RJ = (sigma_left + sigma_right) / 2,
//   DJ = mu_right - mu_left, TJ at a BER the spread between the times where
//   each fitted tail holds BER / (transition density x w);
// - the bathtub across the unit interval after the first crossing: the
//   fitted right tail of the first crossing plus the fitted left tail of the
//   next, times the transition density (1 for edges, 0.5 for an eye).

#include "measurements/eye_distribution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zn::jitter {

enum class Edge { rising, falling, either };

struct Crossing {
    Edge edge = Edge::either;
    std::vector<double> t, cdf;        // ns; P(crossed by t) over the crossing's points
    double mean = 0, rms = 0, pp = 0;  // ns
    double tie = 0;                    // ns: from the grid of unit intervals
};

// One tail of the dual-Dirac model: P = w Phi(+-(t - mu) / sigma).
struct TailFit {
    double mu = 0, sigma = 0, weight = 0;  // ns, ns, probability
    double r2 = 0;                         // of the line on the Q scale
    std::size_t points = 0;
};

struct Decomposition {
    TailFit left, right;
    double rj = 0, dj = 0, tj = 0;  // ns
    double quality() const { return std::min(left.r2, right.r2); }
};

struct JitterSetup {
    std::optional<double> threshold;  // V; default the eye's crossing level, else the signal's mean
    std::optional<double> ui_ns;      // default the spacing of the crossings
    double ber = 1e-12;
    double samples = 1;  // triggers behind each CDF value: the tails' floor
};

struct JitterResult {
    double threshold = 0;           // V
    double ui = 0;                  // ns; 0 when unknown
    double transition_density = 1;  // 1 for edges, 0.5 for an eye
    std::vector<Crossing> crossings;
    std::optional<Decomposition> decomposition;  // of the first crossing
    std::vector<std::array<double, 2>> bathtub;  // (ns, BER) across the unit interval after it
    double eye_width = NAN;                      // ns at the setup's BER; 0 when closed
    std::string problem;                         // why there is no decomposition
    std::string bathtub_problem;                 // why there is no bathtub
};

JitterResult analyse_jitter(std::span<const double> t_ns, std::span<const eye::Distribution> points,
                            const JitterSetup& setup);

// A tail's dual-Dirac fit on the points whose probability lies between what
// `samples` triggers resolve (3 of them) and a quarter, each weighted by its
// counting noise; `left`: the early tail (P rising with t).
std::optional<TailFit> fit_tail(std::span<const double> t, std::span<const double> probability, bool left,
                                double samples);
// The fitted tail's probability at t.
double tail_probability(const TailFit& f, double t, bool left);

inline constexpr const char* NO_DATA = "No data";
inline constexpr const char* THRESHOLD_OUTSIDE = "The threshold lies outside the signal";
inline constexpr const char* NO_CROSSINGS = "No crossings at the threshold";
inline constexpr const char* THIN_TAILS =
    "Too few points in the tails for a fit: more triggers per point or a finer time resolution";
inline constexpr const char* NO_UI = "One crossing and no bit rate: the unit interval is unknown";

}  // namespace zn::jitter

#pragma once
// Removing a known S21 from a measured trace (division of its spectrum), and
// the step response of a system with a given S21.

#include "core/real_dft.h"
#include "core/s21.h"

#include <span>
#include <string>
#include <vector>

namespace zn {

// Works on one record of five times the trace's length: the trace in the
// middle fifth, its first and last measured values continued on both sides,
// so that the transform sees no jumps at the ends. `ts` is the time axis (ns,
// equally spaced), `valid` says which points have data. Without an S21 the
// trace comes back with its unmeasured ends filled. A point without data
// between measured ones makes every point NaN once an S21 is applied.
std::vector<double> deembed_trace(std::span<const double> ts, std::span<const double> y, const std::vector<bool>& valid,
                                  const S21Table* s21, RealDft& dft);

// The most that dividing out `s21` amplifies any frequency, dB: 20 log10 of
// one over the smallest |S21| of the table (infinite where S21 is zero).
double deembed_gain_db(const S21Table& s21);
// Beyond this, the de-embedded trace and its noise dwarf what was measured
// (a real device's stop band reaches some 60 dB).
inline constexpr double LARGE_DEEMBED_GAIN_DB = 100;
// "" or one line saying that de-embedding `s21` may lift the trace far beyond
// what was measured (off the screen), or that it cannot be computed.
std::string deembed_gain_warning(const S21Table& s21);

struct StepCurve {
    std::vector<double> t_ns;  // -2 ns < t < 4 ns
    std::vector<double> r;     // the response there
    // NaN where the window holds no rising edge through both levels.
    double rise_20_80_ps = 0;
    double rise_10_90_ps = 0;
    double resolution_ps = 0;  // the record's sample spacing
};

// The response to a unit step of a 7.6 GHz Gaussian band limit, followed by
// `s21` when given.
StepCurve step_response(const S21Table* s21, RealDft& dft);

// The first time at which `r` reaches `level`, between samples linearly.
double first_crossing(std::span<const double> t, std::span<const double> r, double level);

// "20–80% Risetime: 35.1 ps" and "10–90% Risetime: 57.3 ps", one per line; a
// rise shorter than the record resolves, or none at all, is said as such.
std::string rise_time_text(const StepCurve& response);

}  // namespace zn

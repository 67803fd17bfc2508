#pragma once
// The evaluation functions. Each takes the argument record and returns a
// result record, or raises MeasurementFailure with the text to show. Time
// results are seconds, voltages displayed volts; a NaN value means the
// measurement is for vector traces only.

#include "measurements/measurement.h"

namespace zn::meas {

// Amplitude (amplitude.cpp). `period`: over whole periods only (vector traces).
MeasurementResult dc_mean(const MeasurementArgs& a, bool period = false);
MeasurementResult rms_ac(const MeasurementArgs& a, bool period = false);
MeasurementResult rms_dc(const MeasurementArgs& a, bool period = false);
MeasurementResult ac_power(const MeasurementArgs& a, bool period = false);  // dBm into 50 ohm
MeasurementResult dc_power(const MeasurementArgs& a, bool period = false);
MeasurementResult max_point(const MeasurementArgs& a);
MeasurementResult min_point(const MeasurementArgs& a);
MeasurementResult peak_to_peak(const MeasurementArgs& a);

// Timing (timing.cpp).
MeasurementResult period(const MeasurementArgs& a);
MeasurementResult frequency(const MeasurementArgs& a);
// From the first crossing of level b1 (a fraction of the range) to the
// first crossing of b2 after it, both in direction `sign`.
MeasurementResult rise_time(const MeasurementArgs& a, Bounds2 bounds = {0.2, 0.8}, int sign = 1);
MeasurementResult rise_time_20_80(const MeasurementArgs& a);
MeasurementResult rise_time_10_90(const MeasurementArgs& a);
MeasurementResult fall_time_20_80(const MeasurementArgs& a);
MeasurementResult fall_time_10_90(const MeasurementArgs& a);
MeasurementResult slew_rate(const MeasurementArgs& a);  // V/ns
MeasurementResult pulse_width(const MeasurementArgs& a, int sign = 1);
MeasurementResult duty_cycle(const MeasurementArgs& a, bool pos = true);  // %

// Jitter (jitter.cpp).
enum class EyeFigure {
    height,
    height_ber,
    width,
    amplitude,
    one,
    zero,
    crossing,
    q,
    snr,
    rise,
    fall,
    jitter_rms,
    jitter_pp
};
// One figure of the channel's eye (see eye_figures.h for the conventions).
MeasurementResult eye_figure(const MeasurementArgs& a, EyeFigure which);

// On a channel in TDR view (tdr_kinds.cpp): the impedance at cursor 1, its
// minimum, maximum and mean over the region (without one, from the reference
// plane on), and the distance from the reference plane of the largest
// discontinuity (tdr.h for the conventions).
enum class TdrFigure { at_cursor, minimum, maximum, mean, discontinuity };
MeasurementResult tdr_figure(const MeasurementArgs& a, TdrFigure which);

// The dual-Dirac decomposition of the channel's first crossing at its default
// threshold, and the bathtub's eye width, at a BER of 1e-12 (jitter_kinds.cpp;
// jitter_decomposition.h for the conventions).
enum class JitterFigure { rj, dj, tj, eye_width };
MeasurementResult jitter_figure(const MeasurementArgs& a, JitterFigure which);

MeasurementResult jitter_rms(const MeasurementArgs& a);
MeasurementResult jitter_pp(const MeasurementArgs& a, double ber = 0.01);

// Against a reference channel (relative.cpp); "Reference channel required"
// without one.
MeasurementResult phase(const MeasurementArgs& a);      // rad, not wrapped
MeasurementResult phase_deg(const MeasurementArgs& a);  // deg, not wrapped
MeasurementResult delay(const MeasurementArgs& a, int sign = 1);
MeasurementResult gain(const MeasurementArgs& a);
MeasurementResult gain_db(const MeasurementArgs& a);

// The power of an RMS voltage into 50 ohm, dBm.
double rms_to_dbm(double rms);

}  // namespace zn::meas

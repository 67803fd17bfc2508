/*
 * Holds the constant table that ties each measurement's name and unit to the function that
 * evaluates it, and looks rows up by name. A caller takes a row from the table or from
 * find_measurement, reads its flags to learn what the measurement needs, and calls `evaluate`
 * through a plain function pointer with the arguments. The rows carry no state of their own, so
 * everything a result depends on comes in with that call.
 */
#include "measurements/registry.h"

#include "measurements/functions.h"

#include <algorithm>

namespace zn::meas {

namespace {

using A = const MeasurementArgs&;

}  // namespace

// Rows are filled by position: after the function come `relative`, `eye`, `tdr` and `jitter`, so a
// jitter row writes three false values before its true, and a field inserted into the struct would
// shift the flags of the rows. Evaluate takes exactly one argument, so a function that needs a
// second, such as the edge sign of `delay`, is wrapped in a lambda; without captures it converts
// to the pointer type. The length is also written in the header and both must change together.
// Surplus rows fail to compile, but missing ones leave entries with an empty name and a null
// function.
const std::array<Measurement, 54> MEASUREMENTS{{
    {"DC Mean", "V", [](A a) { return dc_mean(a); }},
    {"RMS (AC-Coupled)", "V", [](A a) { return rms_ac(a); }},
    {"RMS (DC-Coupled)", "V", [](A a) { return rms_dc(a); }},
    {"RF Power (AC-Coupled)", "dBm", [](A a) { return ac_power(a); }},
    {"RF Power (DC-Coupled)", "dBm", [](A a) { return dc_power(a); }},
    {"RMS (AC-Coupled, Periodic)", "V", [](A a) { return rms_ac(a, true); }},
    {"RMS (DC-Coupled, Periodic)", "V", [](A a) { return rms_dc(a, true); }},
    {"RF Power (AC-Coupled, Periodic)", "dBm", [](A a) { return ac_power(a, true); }},
    {"RF Power (DC-Coupled, Periodic)", "dBm", [](A a) { return dc_power(a, true); }},
    {"Peak-to-Peak", "V", peak_to_peak},
    {"Maximum", "V", max_point},
    {"Minimum", "V", min_point},
    {"Frequency", "Hz", frequency},
    {"Period", "s", period},
    {"Rise Time (20-80%)", "s", rise_time_20_80},
    {"Rise Time (10-90%)", "s", rise_time_10_90},
    {"Fall Time (20-80%)", "s", fall_time_20_80},
    {"Fall Time (10-90%)", "s", fall_time_10_90},
    {"Duty Cycle (Pos)", "%", [](A a) { return duty_cycle(a, true); }},
    {"Duty Cycle (Neg)", "%", [](A a) { return duty_cycle(a, false); }},
    {"Pulse Width (Pos)", "s", [](A a) { return pulse_width(a, 1); }},
    {"Pulse Width (Neg)", "s", [](A a) { return pulse_width(a, -1); }},
    {"RMS Jitter", "s", jitter_rms},
    {"P-P Jitter (BER 1e-2)", "s", [](A a) { return jitter_pp(a, 0.01); }},
    {"P-P Jitter (BER 1e-3)", "s", [](A a) { return jitter_pp(a, 0.001); }},
    {"Slew Rate", "V/ns", slew_rate},
    {"Phase (rad)", "rad", phase, true},
    {"Phase (deg)", "deg", phase_deg, true},
    {"Delay (rising edge)", "s", [](A a) { return delay(a, 1); }, true},
    {"Delay (falling edge)", "s", [](A a) { return delay(a, -1); }, true},
    {"Voltage Gain", "", gain, true},
    {"Power Gain (dB)", "dB", gain_db, true},
    {"Eye Height", "V", [](A a) { return eye_figure(a, EyeFigure::height); }, false, true},
    {"Eye Height (BER 1e-12)", "V", [](A a) { return eye_figure(a, EyeFigure::height_ber); }, false, true},
    {"Eye Width", "s", [](A a) { return eye_figure(a, EyeFigure::width); }, false, true},
    {"Eye Amplitude", "V", [](A a) { return eye_figure(a, EyeFigure::amplitude); }, false, true},
    {"One Level", "V", [](A a) { return eye_figure(a, EyeFigure::one); }, false, true},
    {"Zero Level", "V", [](A a) { return eye_figure(a, EyeFigure::zero); }, false, true},
    {"Crossing Level", "%", [](A a) { return eye_figure(a, EyeFigure::crossing); }, false, true},
    {"Q Factor", "", [](A a) { return eye_figure(a, EyeFigure::q); }, false, true},
    {"Eye SNR", "dB", [](A a) { return eye_figure(a, EyeFigure::snr); }, false, true},
    {"Eye Rise Time (20-80%)", "s", [](A a) { return eye_figure(a, EyeFigure::rise); }, false, true},
    {"Eye Fall Time (20-80%)", "s", [](A a) { return eye_figure(a, EyeFigure::fall); }, false, true},
    {"Eye Jitter (RMS)", "s", [](A a) { return eye_figure(a, EyeFigure::jitter_rms); }, false, true},
    {"Eye Jitter (P-P)", "s", [](A a) { return eye_figure(a, EyeFigure::jitter_pp); }, false, true},
    {"TDR Impedance at Cursor", "Ω", [](A a) { return tdr_figure(a, TdrFigure::at_cursor); }, false, false, true},
    {"TDR Minimum Impedance", "Ω", [](A a) { return tdr_figure(a, TdrFigure::minimum); }, false, false, true},
    {"TDR Maximum Impedance", "Ω", [](A a) { return tdr_figure(a, TdrFigure::maximum); }, false, false, true},
    {"TDR Mean Impedance", "Ω", [](A a) { return tdr_figure(a, TdrFigure::mean); }, false, false, true},
    {"TDR Largest Discontinuity", "m", [](A a) { return tdr_figure(a, TdrFigure::discontinuity); }, false, false, true},
    {"RJ (Dual-Dirac)", "s", [](A a) { return jitter_figure(a, JitterFigure::rj); }, false, false, false, true},
    {"DJ (Dual-Dirac)", "s", [](A a) { return jitter_figure(a, JitterFigure::dj); }, false, false, false, true},
    {"TJ (BER 1e-12)", "s", [](A a) { return jitter_figure(a, JitterFigure::tj); }, false, false, false, true},
    {"Eye Width (Bathtub, BER 1e-12)", "s", [](A a) { return jitter_figure(a, JitterFigure::eye_width); }, false, false,
     false, true},
}};

// Repeats by hand the names of the rows whose `relative` flag is true; nothing derives it from the
// table. A relative measurement that is added, renamed or moved has to be changed here too, with
// the same spelling and order.
const std::array<std::string_view, 6> REL_MEASUREMENTS{"Phase (rad)",          "Phase (deg)",  "Delay (rising edge)",
                                                       "Delay (falling edge)", "Voltage Gain", "Power Gain (dB)"};

// The name must match exactly, including case and brackets: "Phase (deg)" finds its row, "phase
// (deg)" gives null. The pointer leads into the static table, so it stays valid while the program
// runs and must not be freed.
const Measurement* find_measurement(std::string_view name) {
    // A linear search from the front, so if two rows shared a name the later one could not be
    // reached by it.
    const auto it =
        std::find_if(MEASUREMENTS.begin(), MEASUREMENTS.end(), [name](const Measurement& m) { return m.name == name; });
    // The end test comes first because the end iterator must not be dereferenced; `&*it` then
    // makes a plain pointer from whatever iterator type the array uses.
    return it == MEASUREMENTS.end() ? nullptr : &*it;
}

}  // namespace zn::meas

#pragma once
// Time-domain reflectometry from a step response: the reflection coefficient
// and the impedance along the line. Conventions (README, "TDR"):
// - the base level is the trace before the launch step, the incident step
//   its height above the base on the first flat level after it (or over a
//   region the user marks);
// - rho = (V - base) / incident - 1: 0 on a line of the reference
//   impedance, 1 at an open end, -1 at a short;
// - Z = Z0 (1 + rho) / (1 - rho): infinite (open) at rho >= 1, 0 (short) at
//   rho <= -1;
// - distances along the line are half the round trip: (t - t_ref) c vprop / 2.

#include <array>
#include <optional>
#include <span>
#include <string>

namespace zn::tdr {

enum class Unit { volts, rho, ohms };

struct Calibration {
    double base = 0;      // V
    double incident = 1;  // V, > 0
    double launch = 0;    // ns: where the launch step passes half its height
    double rise = 0;      // ns: its 10-90 % rise
    bool operator==(const Calibration&) const = default;
};

struct CalibrationResult {
    std::optional<Calibration> calibration;
    std::string problem;  // why there is none
};

// From a trace (times in ns ascending, values in V, NaN where nothing is
// measured). `incident_region` (ns): where the incident level is read;
// without one, the first flat level after the launch step.
CalibrationResult calibrate(std::span<const double> t, std::span<const double> v,
                            std::optional<std::array<double, 2>> incident_region = std::nullopt);

double rho(double volts, const Calibration& c);
// Infinite for rho >= 1 (open), 0 for rho <= -1 (short); NaN stays NaN.
double impedance(double rho, double z0);
// The voltage of a reflection coefficient: rho's inverse.
double volts_of_rho(double rho, const Calibration& c);

// Where the launch step has settled (ns): the figures that read the line
// itself start there, so the step's own edge is not taken for the line.
double settled_after_launch(const Calibration& c);

// Over the points of [from, to] (ns) that hold data: the extremes of the
// impedance with where they lie, and the impedance of the mean reflection
// coefficient (the measured voltage averages, the impedance does not).
struct RegionImpedance {
    double min = 0, max = 0, mean = 0;  // ohms
    double t_min = 0, t_max = 0;        // ns
    double v_min = 0, v_max = 0;        // V
};
std::optional<RegionImpedance> region_impedance(std::span<const double> t, std::span<const double> v,
                                                const Calibration& c, double z0, double from, double to);

// Where the line is most mismatched: of the points after the launch step has
// settled (and after `from`), the one of the largest |rho|; the
// discontinuity lies where the reflection first passes half of that on the
// way there. Times in ns.
struct Discontinuity {
    double time = 0;   // ns
    double rho = 0;    // the largest reflection
    double volts = 0;  // the trace at `time`
};
std::optional<Discontinuity> largest_discontinuity(std::span<const double> t, std::span<const double> v,
                                                   const Calibration& c, double from, double to);

// Metres along the line from the reference plane for a time after the
// trigger (both ns): half the round trip at vprop times the speed of light.
double distance_m(double time_ns, double reference_ns, double vprop);

// The problems said instead of a calibration.
inline constexpr const char* NO_DATA = "No data";
inline constexpr const char* NO_STEP = "No launch step found: the trace never rises clearly above its starting level";
inline constexpr const char* NO_PLATEAU = "No flat incident level found after the launch step: mark one";
inline constexpr const char* REGION_EMPTY = "The incident region holds no data";
inline constexpr const char* FLAT_REGION = "The incident region is at the base level: there is no step to divide by";

}  // namespace zn::tdr

#pragma once
// A channel's TDR view set up from its trace: the calibration taken where the
// channel's settings say (a marked region, else the first plateau after the
// launch), and the vertical unit switched. What the channel's advanced
// settings and the remote server both call.

#include "measurements/tdr.h"

#include <string>

#include <vector>

namespace zn::app {

class ChannelModel;
struct ChannelSettings;

// Calibrates on the trace as shown now; the problem when it cannot be (the
// settings are then unchanged), empty when calibrated.
std::string calibrate_tdr(ChannelModel& channel);
// The vertical unit; rho and ohms need a calibration, taken first when the
// channel has none. The problem when it cannot be (the unit stays).
std::string set_tdr_unit(ChannelModel& channel, tdr::Unit unit);

// Displayed volts in the channel's vertical unit (as they are in volts), and
// that quantity's name with its unit for file headers: "Voltage (V)",
// "Reflection Coefficient (rho)", "Impedance (ohm)" (open is +inf, short 0).
double in_vertical_unit(const ChannelSettings& s, double volts);
std::vector<double> in_vertical_unit(const ChannelSettings& s, std::vector<double> volts);
std::string vertical_quantity(const ChannelSettings& s);

}  // namespace zn::app

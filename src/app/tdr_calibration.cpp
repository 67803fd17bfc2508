/*
 * Calibrates a channel's TDR view from its current trace, switches its vertical unit and converts
 * volts to that unit. Settings are changed on a copy and handed back through set_tdr only on
 * success, so a returned problem text means nothing was altered.
 */
#include "app/tdr_calibration.h"

#include "app/channel_source.h"
#include "app/model/channel_model.h"

#include <optional>

namespace zn::app {

std::string calibrate_tdr(ChannelModel& channel) {
    ChannelData data = channel_data(channel);
    if (channel.pseudo)  // held as measured; shown (and calibrated) with the probe factor
        for (double& v : data.values) v *= channel.state().attenuation;
    TdrSettings t = channel.state().tdr;
    std::optional<std::array<double, 2>> region;
    // The region is scaled to the nanoseconds of the trace's times: 2e-9 becomes 2.
    if (t.region) region = std::array{(*t.region)[0] * 1e9, (*t.region)[1] * 1e9};
    const tdr::CalibrationResult r = tdr::calibrate(data.times, data.values, region);
    if (!r.calibration) return r.problem;
    t.calibration = r.calibration;
    channel.set_tdr(t);
    return {};
}

std::string set_tdr_unit(ChannelModel& channel, tdr::Unit unit) {
    if (unit != tdr::Unit::volts && !channel.state().tdr.calibration) {
        if (std::string problem = calibrate_tdr(channel); !problem.empty()) return problem;
    }
    // The state is read again here because calibrate_tdr may just have stored a calibration; a
    // copy taken earlier would overwrite it.
    TdrSettings t = channel.state().tdr;
    t.unit = unit;
    channel.set_tdr(t);
    return {};
}

double in_vertical_unit(const ChannelSettings& s, double volts) {
    if (!s.tdr_view()) return volts;
    // This dereference relies on tdr_view() being true only when a calibration exists.
    const double r = tdr::rho(volts, *s.tdr.calibration);
    return s.tdr.unit == tdr::Unit::rho ? r : tdr::impedance(r, s.tdr.z0);
}

std::vector<double> in_vertical_unit(const ChannelSettings& s, std::vector<double> volts) {
    for (double& v : volts) v = in_vertical_unit(s, v);
    return volts;
}

std::string vertical_quantity(const ChannelSettings& s) {
    if (!s.tdr_view()) return "Voltage (V)";
    return s.tdr.unit == tdr::Unit::rho ? "Reflection Coefficient (rho)" : "Impedance (ohm)";
}

}  // namespace zn::app

/*
 * Writes a channel's voltages as text. Outside TDR view they are plain volts; in it they first
 * pass through in_vertical_unit and read as rho or ohms. Numbers are formatted by the shared value
 * and series formatters.
 */
#include "gui/vertical_units.h"

#include "app/tdr_calibration.h"
#include "gui/util.h"

#include <cmath>

namespace zn::gui {

namespace {

const QString RHO = QString::fromUtf8("ρ"), OHM = QString::fromUtf8("Ω");

}  // namespace

QString impedance_text(double ohms, int precision) {
    // NaN would fail both tests below and be formatted as a number.
    if (std::isnan(ohms)) return {};
    if (std::isinf(ohms)) return "open";
    if (ohms <= 0) return "short";
    return format_value_q(ohms, true, precision) + OHM;
}

QString vertical_text(const ChannelSettings& s, double volts, int precision) {
    if (!s.tdr_view()) return format_value_q(volts, true, precision) + "V";
    const double v = in_vertical_unit(s, volts);
    return s.tdr.unit == tdr::Unit::rho ? format_value_q(v, true, precision) + RHO : impedance_text(v, precision);
}

QString vertical_delta_text(const ChannelSettings& s, double v1, double v2, int precision) {
    if (!s.tdr_view()) return format_value_q(v2 - v1, true, precision) + "V";
    // Converts before subtracting: impedance is not linear in voltage, so a voltage difference has
    // no impedance of its own.
    const double a = in_vertical_unit(s, v1), b = in_vertical_unit(s, v2);
    if (!std::isfinite(a) || !std::isfinite(b)) return {};  // a difference from open has no number
    return format_value_q(b - a, true, precision) + (s.tdr.unit == tdr::Unit::rho ? RHO : OHM);
}

QStringList vertical_labels(const ChannelSettings& s, const std::vector<double>& volts) {
    QStringList out;
    if (!s.tdr_view()) {
        for (const std::string& text : format_series(volts)) out << QString::fromStdString(text) + "V";
        return out;
    }
    std::vector<double> values;
    for (double v : volts) values.push_back(in_vertical_unit(s, v));
    if (s.tdr.unit == tdr::Unit::rho) {
        // Clears rounding residue, which would otherwise show as a tiny prefixed number at the
        // zero line.
        for (double& v : values)
            if (std::abs(v) < 1e-9) v = 0;
        for (const std::string& text : format_series(values)) out << QString::fromStdString(text) + RHO;
        return out;
    }
    // Only the finite, positive impedances are numbers; the series' decimals
    // come from those. The grid lies evenly in volts, so its impedances are
    // rarely round: a decimal or so reads them.
    std::vector<double> numbers;
    for (double v : values)
        if (std::isfinite(v) && v > 0) numbers.push_back(v);
    // Precision 1 starts from whole numbers: 50.2 and 50.4 both read "50", so the series moves to
    // one decimal.
    const std::vector<std::string> texts = format_series(numbers, true, 1);
    std::size_t k = 0;
    // The test must match the filter above, or k loses step with texts. Infinity, 75, 50 take
    // "open", texts[0], texts[1].
    for (double v : values)
        out << (std::isfinite(v) && v > 0 ? QString::fromStdString(texts[k++]) + OHM : impedance_text(v));
    return out;
}

double readout_time(const ChannelSettings& s, double seconds) {
    // With the reference at 5 ns, 12 ns reads as 7 ns.
    return s.tdr_view() ? seconds - s.tdr.reference_ns() * 1e-9 : seconds;
}

}  // namespace zn::gui

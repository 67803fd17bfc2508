#pragma once
// A channel's vertical readings in its unit: volts, or for a channel in TDR
// view the reflection coefficient (rho) or the impedance, with open and short
// said as such. The display's vertical labels and the cursor readouts use
// these, so both always agree.

#include "app/model/channel_model.h"
#include "gui/app_names.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zn::gui {

// "75.02 Ω", "open" (infinite), "short" (0 or less).
QString impedance_text(double ohms, int precision = 4);
// One displayed voltage in the channel's unit.
QString vertical_text(const ChannelSettings& s, double volts, int precision = 4);
// Cursor 2 less cursor 1, in the unit.
QString vertical_delta_text(const ChannelSettings& s, double v1, double v2, int precision = 4);
// The labels of the grid lines' voltages, decimals enough to tell neighbours apart.
QStringList vertical_labels(const ChannelSettings& s, const std::vector<double>& volts);
// A time readout of the channel: from its reference plane in TDR view, else as it is (s).
double readout_time(const ChannelSettings& s, double seconds);

}  // namespace zn::gui

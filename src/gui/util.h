#pragma once
// How numbers and text look throughout the program: SI prefixes, the number
// formatter of every readout and label, and the cached TrueType text renderer.

#include <QImage>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

#include <utility>
#include <vector>
#include "app/model/time_transform.h"
#include "core/unit_text.h"

namespace zn::gui {

// Fixed-point text with the fewest decimals (0 up to min(5, max_precision) - 1)
// that reads back within 1e-6 of the value.
std::string _formatFloat(double value, int max_precision);

// "12.3457 M", "−2.5 n", "0 ": number, a space, the prefix letter; U+2212 minus.
std::string format_value(double value, bool prefix = true, int max_precision = 9999);
// Texts for a row of axis values: format_value's, unless two neighbours
// would read the same; then all with the fewest common decimals (up to
// MAX_SERIES_DECIMALS) that tell neighbours apart.
inline constexpr int MAX_SERIES_DECIMALS = 12;
std::vector<std::string> format_series(const std::vector<double>& values, bool prefix = true, int max_precision = 9999);
QString format_value_q(double value, bool prefix = true, int max_precision = 9999);
// A figure with its SI prefix and unit, or a dash when there is no number.
QString figure_text(double value, const char* unit);

// A time in seconds in the distance units in force (plain seconds without
// any): "15 ns", "3.2 m".
QString format_time(double seconds, const std::optional<app::TimeTransform>& units, int max_precision = 4);
// Axis labels: format_time's texts, with more decimals where neighbours
// would read the same.
QStringList format_times(std::vector<double> seconds, const std::optional<app::TimeTransform>& units);

// The icon file of a theme: "icons/remove.png", or "icons/remove-light.png"
// in light mode.
QString themed_icon(const QString& base, bool light);

// "icons/FiraSansCondensed-{style}.ttf" at a pixel size rounded half to even.
QRawFont font(double size, const std::string& style = "Regular");

// 8-bit coverage image of `text`, anchored at the left end of the ascender
// line; right x bottom pixels of the ink box. Shared: treat as read-only.
QImage render_text(const QString& text, double dpr = 1.0, double font_size = 16.0,
                   const std::string& style = "Regular");

}  // namespace zn::gui

#pragma once
// The history plot's two images: the (smoothed) series over the sweep number
// and its histogram, each on a labelled grid.

#include "measurements/history.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

namespace zn::gui {

struct PlotStyle {
    QColor data;  // the channel's colour
    bool light = false;
    QString unit;
};

// "#rrggbb" -> the colour.
QColor to_color(const QString& hex);

// The grid, the labels and the axis titles of a geometry; an invalid colour
// means the default text colour.
void draw_axes(QImage& img, const meas::PlotGeometry& g, QColor xcol, QColor ycol, const std::vector<QString>& xlabels,
               const std::vector<QString>& ylabels, const QString& xaxis, const QString& yaxis, bool light);

// At least two values.
QImage series_image(const std::vector<double>& values, const PlotStyle& style, int w, int h);
QImage histogram_image(const std::vector<double>& values, int bins, const PlotStyle& style, int w, int h);

// A value label: the common number text, the unit after it when it is
// shorter than two characters.
QString value_label(double v, const QString& unit);

}  // namespace zn::gui

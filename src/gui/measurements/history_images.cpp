/*
 * Draws a measurement's history as two images, a line over the sweep number and a histogram of the
 * values. Both start from a blank background, ask the history library for a grid and its pixel
 * geometry, paint the data and then lay grid, labels and titles over it with draw_axes. The unit
 * is shown either on the value labels or as an axis title, depending on its length.
 */
#include "gui/measurements/history_images.h"

#include "core/numeric.h"
#include "gui/util.h"

#include <QPainter>

#include <algorithm>

namespace zn::gui {

namespace {

constexpr double FONT_SIZE = 13;

QColor text_color(bool light) { return light ? QColor(10, 10, 20) : QColor(240, 240, 240); }

QImage blank(int w, int h, bool light) {
    // At least one pixel each way, because a QPainter cannot open an image of size zero.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB888);
    img.fill(light ? QColor(242, 242, 255) : QColor(0, 0, 0));
    return img;
}

// The text's mask with the colour painted through it; `anchor` places the
// text's box relative to (x, y): 0 left/top, 0.5 centre, 1 right/bottom.
void paint_text(QPainter& p, const QString& text, QColor color, double x, double y, double ax, double ay) {
    if (text.isEmpty()) return;
    const QImage mask = render_text(text, 1.0, FONT_SIZE);
    QImage block(mask.size(), QImage::Format_ARGB32_Premultiplied);
    block.fill(color);
    // The mask becomes the block's opacity: glyph pixels keep the colour and the rest turns
    // transparent. With anchor (1, 0.5), a 40 by 10 text at (100, 50) is drawn from (60, 45).
    block.setAlphaChannel(mask);
    p.drawImage(QPointF(x - ax * mask.width(), y - ay * mask.height()), block);
}

// Gives n + 1 labels, both ends included: from 4 to 0 with n = 4 yields 4, 3, 2, 1, 0. The divisor
// is at least 1, so n = 0 gives the single label "from".
std::vector<QString> evenly(double from, double to, int n, const QString& unit) {
    std::vector<QString> out;
    for (int i = 0; i <= n; ++i) out.push_back(value_label(from + (to - from) * i / std::max(n, 1), unit));
    return out;
}

// The counterpart of value_label: a unit of two or more characters goes here, a shorter one after
// each number, so it is never shown in both places.
QString axis_title(const QString& unit) { return unit.size() >= 2 ? unit : QString(); }

}  // namespace

QColor to_color(const QString& hex) {
    // Anything but "#" and six digits gives an invalid colour, which draw_axes replaces by the
    // default text colour.
    if (hex.size() != 7 || !hex.startsWith('#')) return {};
    bool ok = false;
    const unsigned v = hex.mid(1).toUInt(&ok, 16);
    // "#ff8000" splits into 255, 128 and 0.
    return ok ? QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF) : QColor();
}

QString value_label(double v, const QString& unit) { return format_value_q(v) + (unit.size() < 2 ? unit : QString()); }

void draw_axes(QImage& img, const meas::PlotGeometry& g, QColor xcol, QColor ycol, const std::vector<QString>& xlabels,
               const std::vector<QString>& ylabels, const QString& xaxis, const QString& yaxis, bool light) {
    if (!xcol.isValid()) xcol = text_color(light);
    if (!ycol.isValid()) ycol = text_color(light);
    QPainter p(&img);
    const QColor grey(128, 128, 128);
    // One line more than there are columns, the first drawn thicker as the axis; each runs 6
    // pixels past the bottom edge as a tick.
    for (int i = 0; i <= g.nw; ++i) {
        p.setPen(QPen(grey, i == 0 ? 2 : 1));
        const int x = static_cast<int>(round_half_even_ll(g.l + g.dw * i));
        p.drawLine(x, g.t, x, g.b + 6);
    }
    for (int i = 0; i <= g.nh; ++i) {
        p.setPen(QPen(grey, i == 0 ? 2 : 1));
        const int y = static_cast<int>(round_half_even_ll(g.b - g.dh * i));
        p.drawLine(g.l - 6, y, g.r, y);
    }
    for (std::size_t i = 0; i < xlabels.size(); ++i)
        paint_text(p, xlabels[i], xcol, g.l + g.dw * static_cast<double>(i), g.b + 12, 0.5, 0);
    // Y labels are placed from the top down, although the lines above are counted from the bottom.
    // Callers therefore pass the topmost label first.
    for (std::size_t i = 0; i < ylabels.size(); ++i)
        paint_text(p, ylabels[i], ycol, g.l - 12, g.t + g.dh * static_cast<double>(i), 1, 0.5);
    paint_text(p, xaxis, xcol, (g.l + g.r) / 2.0, g.b + 28, 0.5, 0);
    paint_text(p, yaxis, ycol, g.l + 5, g.t - 20, 1, 0.5);
}

QImage series_image(const std::vector<double>& values, const PlotStyle& style, int w, int h) {
    QImage img = blank(w, h, style.light);
    const std::size_t m = values.size();
    if (m < 2) return img;
    const meas::SeriesGrid grid = meas::series_grid(m, img.width(), img.height());
    const meas::PlotGeometry g = meas::get_bounds(img.width(), img.height(), grid.columns, grid.rows);
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    const double lo = *lo_it, hi = *hi_it;
    QPolygonF line;
    for (std::size_t k = 0; k < m; ++k) {
        // The axis spans whole grid columns, not just the data: with 25 sweeps per column and 4
        // columns, index 50 lies halfway, and a shorter series ends before the right edge.
        const double x = g.l + static_cast<double>(k) / (grid.per_column * grid.columns) * (g.r - g.l);
        // All values alike: a flat line through the middle.
        const double f = hi > lo ? (values[k] - lo) / (hi - lo) : 0.5;
        // Image y grows downwards, so the largest value (f = 1) lands on the top edge.
        line << QPointF(x, g.b - f * (g.b - g.t));
    }
    {
        // Kept in its own scope: an image takes one active painter at a time, and draw_axes opens
        // another.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(style.data, 2));
        p.drawPolyline(line);
    }
    std::vector<QString> columns;
    for (int i = 0; i <= grid.columns; ++i)
        columns.push_back(QString::number(static_cast<long long>(grid.per_column * i)));
    // From high to low, since draw_axes expects the topmost label first.
    draw_axes(img, g, QColor(), style.data, columns, evenly(hi, lo, grid.rows, style.unit), "Sweep",
              axis_title(style.unit), style.light);
    return img;
}

QImage histogram_image(const std::vector<double>& values, int bins, const PlotStyle& style, int w, int h) {
    QImage img = blank(w, h, style.light);
    if (values.empty()) return img;
    const meas::Histogram hist = meas::histogram(values, bins);
    const int largest = *std::max_element(hist.counts.begin(), hist.counts.end());
    const meas::SeriesGrid grid = meas::histogram_grid(largest, img.width(), img.height());
    const meas::PlotGeometry g =
        meas::get_bounds(img.width(), img.height(), grid.columns, grid.rows, {70, 60}, {0, -8});
    {
        QPainter p(&img);
        // The count at the top edge. With 5 per row and 4 rows it is 20, so a bin holding 10 fills
        // half the height.
        const double full = grid.per_column * grid.rows;
        const auto n = static_cast<double>(hist.counts.size());
        for (std::size_t j = 0; j < hist.counts.size(); ++j) {
            const double x0 = g.l + (g.r - g.l) * static_cast<double>(j) / n;
            const double x1 = g.l + (g.r - g.l) * static_cast<double>(j + 1) / n;
            const double top = g.b - (g.b - g.t) * hist.counts[j] / full;
            p.fillRect(QRectF(QPointF(x0, top), QPointF(x1, g.b)), style.data);
        }
    }
    std::vector<QString> rows;
    for (int i = grid.rows; i >= 0; --i) rows.push_back(QString::number(static_cast<long long>(grid.per_column * i)));
    const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    // The value labels divide the range from minimum to maximum by grid columns, independently of
    // the number of bins.
    draw_axes(img, g, style.data, QColor(), evenly(*lo_it, *hi_it, grid.columns, style.unit), rows,
              axis_title(style.unit), "Count", style.light);
    return img;
}

}  // namespace zn::gui

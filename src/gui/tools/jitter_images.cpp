/*
 * Draws a jitter result as two separate pictures, keeping no state between calls. Both functions
 * start from a blank image, write the reason in its middle when there is nothing to plot, and
 * otherwise draw axes and map the data into the bounds from get_bounds. Times in the result are
 * nanoseconds, hence the factor 1e-9 before they are formatted as seconds. Both vertical scales
 * count decades down from 1 at the top edge, and values off the scale are clamped to its edges.
 */
#include "gui/tools/jitter_images.h"

#include "core/numeric.h"
#include "gui/util.h"
#include "measurements/history.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

constexpr int DECADES = 6;       // of the histogram, below its peak
constexpr int BER_DECADES = 16;  // of the bathtub

QImage blank(int w, int h, bool light) {
    // At least one pixel each way, since a QImage with no area is null and cannot be painted on.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB888);
    img.fill(light ? QColor(242, 242, 255) : QColor(0, 0, 0));
    return img;
}

QColor ink(bool light) { return light ? QColor(10, 10, 20) : QColor(240, 240, 240); }

void say(QImage& img, const QString& text, bool light) {
    QPainter p(&img);
    const QImage mask = render_text(text, 1.0, 13);
    QImage block(mask.size(), QImage::Format_ARGB32_Premultiplied);
    block.fill(ink(light));
    block.setAlphaChannel(mask);
    p.drawImage(QPointF((img.width() - mask.width()) / 2.0, (img.height() - mask.height()) / 2.0), block);
}

// Labels from the top down: 16 decades in steps of 2 give 1, 1e-2 and so on to 1e-16, nine labels
// for the bathtub's eight rows.
std::vector<QString> decade_labels(int decades, int step) {
    std::vector<QString> out;
    for (int k = 0; k <= decades; k += step) out.push_back(k == 0 ? QString("1") : QString("1e-%1").arg(k));
    return out;
}

}  // namespace

QImage crossing_image(const jitter::JitterResult& j, const PlotStyle& style, int w, int h) {
    QImage img = blank(w, h, style.light);
    // A density needs two neighbouring points, so a crossing with fewer is treated like none.
    if (j.crossings.empty() || j.crossings.front().t.size() < 2) {
        say(img, QString::fromStdString(j.problem.empty() ? "No crossing" : j.problem), style.light);
        return img;
    }
    const jitter::Crossing& c = j.crossings.front();
    // The measured density between neighbouring points, relative to its peak.
    std::vector<std::array<double, 3>> bars;  // t0, t1, density
    double peak = 0;
    for (std::size_t i = 1; i < c.t.size(); ++i) {
        const double dt = c.t[i] - c.t[i - 1];
        // The slope of the cumulative curve: a rise from 0.2 to 0.5 within 0.1 ns is a density of
        // 3 per ns. Points at the same time, or a curve that falls, count as 0.
        const double d = dt > 0 ? std::max(0.0, c.cdf[i] - c.cdf[i - 1]) / dt : 0;
        bars.push_back({c.t[i - 1], c.t[i], d});
        peak = std::max(peak, d);
    }
    // Centred on the mean crossing, so the middle line reads 0.
    const double half = std::max(c.mean - c.t.front(), c.t.back() - c.mean);
    // The longer side sets both halves: points from 9.8 to 10.5 ns with a mean of 10 give an axis
    // from 9.5 to 10.5, labelled -0.5 to 0.5 ns.
    const double from = c.mean - half, to = c.mean + half;
    const int columns = 8;
    const meas::PlotGeometry g = meas::get_bounds(w, h, columns, DECADES);
    std::vector<QString> xlabels;
    for (int i = 0; i <= columns; ++i)
        xlabels.push_back(format_value_q(((from + (to - from) * i / columns) - c.mean) * 1e-9, true, 1) + "s");
    draw_axes(img, g, QColor(), QColor(), xlabels, decade_labels(DECADES, 1), "From the mean crossing", "Density",
              style.light);
    // Without a positive peak the relative density cannot be formed, so the axes stay empty.
    if (!(peak > 0)) return img;
    const auto x_of = [&](double t) { return g.l + (t - from) / (to - from) * (g.r - g.l); };
    const auto y_of = [&](double density) {
        // The floor of 1e-300 keeps log10 away from zero. A density of a hundredth of the peak is
        // -2 decades, which is 2/6 or a third of the way down.
        const double decades = std::clamp(std::log10(std::max(density / peak, 1e-300)), -double(DECADES), 0.0);
        return g.t + (-decades) / DECADES * (g.b - g.t);
    };
    QPainter p(&img);
    QColor fill = style.data;
    fill.setAlpha(150);
    for (const auto& [t0, t1, d] : bars) {
        if (!(d > 0)) continue;
        p.fillRect(QRectF(QPointF(x_of(t0), y_of(d)), QPointF(x_of(t1), g.b)), fill);
    }
    // Without a fit the histogram stands alone.
    if (!j.decomposition) return img;
    // The fitted tails' densities over their halves.
    const jitter::Decomposition& dd = *j.decomposition;
    // A normal density scaled by the tail's weight, in the same per-nanosecond unit as the bars,
    // so both can share the histogram's peak as reference. At t = mu a weight of 0.5 and a sigma
    // of 0.01 ns give about 19.9 per ns.
    const auto tail_density = [](const jitter::TailFit& f, double t) {
        const double z = (t - f.mu) / f.sigma;
        return f.weight * std::exp(-z * z / 2) / (std::sqrt(2 * M_PI) * f.sigma);
    };
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink(style.light), 2));
    // The left tail runs from the first point to the mean and the right one from the mean to the
    // last point, so they meet at the middle line.
    for (const bool left : {true, false}) {
        QPainterPath path;
        const jitter::TailFit& f = left ? dd.left : dd.right;
        const double a = left ? c.t.front() : c.mean, b = left ? c.mean : c.t.back();
        for (int k = 0; k <= 200; ++k) {
            const double t = a + (b - a) * k / 200;
            const QPointF q(x_of(t), y_of(tail_density(f, t)));
            if (k == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        p.drawPath(path);
    }
    return img;
}

QImage bathtub_image(const jitter::JitterResult& j, double ber, const PlotStyle& style, int w, int h) {
    QImage img = blank(w, h, style.light);
    if (j.bathtub.empty()) {
        // A problem with the crossings comes first, as the bathtub is built on them.
        const std::string why = !j.problem.empty() ? j.problem : j.bathtub_problem;
        say(img, QString::fromStdString(why.empty() ? "No bathtub" : why), style.light);
        return img;
    }
    const int columns = 10;
    // Eight rows of two decades each; this must agree with the step of 2 given to decade_labels().
    const meas::PlotGeometry g = meas::get_bounds(w, h, columns, BER_DECADES / 2);
    std::vector<QString> xlabels;
    for (int i = 0; i <= columns; ++i) xlabels.push_back(QString::number(i / double(columns), 'f', 1));
    draw_axes(img, g, QColor(), QColor(), xlabels, decade_labels(BER_DECADES, 2), "Sampling time (UI)", "BER",
              style.light);
    // The first mean crossing is 0 on the axis and one unit interval later is 1. With a first
    // crossing at 2 ns and a ui of 0.8 ns, 2.4 ns lies at 0.5. A result with a bathtub must
    // therefore also have a crossing.
    const double first = j.crossings.front().mean;
    const auto x_of = [&](double t) { return g.l + (t - first) / j.ui * (g.r - g.l); };
    const auto y_of = [&](double b) {
        // 1e-12 lies 12/16, or three quarters, of the way down. Ratios under 1e-16 are held on the
        // bottom edge, and so is the dashed line when such a BER is asked for.
        const double decades = std::clamp(std::log10(std::max(b, 1e-300)), -double(BER_DECADES), 0.0);
        return g.t + (-decades) / BER_DECADES * (g.b - g.t);
    };
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (std::size_t k = 0; k < j.bathtub.size(); ++k) {
        const QPointF q(x_of(j.bathtub[k][0]), y_of(j.bathtub[k][1]));
        if (k == 0)
            path.moveTo(q);
        else
            path.lineTo(q);
    }
    p.setPen(QPen(style.data, 2));
    p.drawPath(path);
    // The BER asked for, and the opening there.
    p.setPen(QPen(ink(style.light), 1, Qt::DashLine));
    p.drawLine(QPointF(g.l, y_of(ber)), QPointF(g.r, y_of(ber)));
    // The caption needs a finite width; the dashed line is drawn either way. A width of 0.6 ns
    // with a ui of 0.8 ns reads 0.750 UI.
    if (std::isfinite(j.eye_width)) {
        const QString text = "Eye width at " + QString::fromStdString(shortest_text(ber)) + ": " +
            format_value_q(j.eye_width * 1e-9, true, 2) + "s (" + QString::number(j.eye_width / j.ui, 'f', 3) + " UI)";
        const QImage mask = render_text(text, 1.0, 13);
        QImage block(mask.size(), QImage::Format_ARGB32_Premultiplied);
        block.fill(ink(style.light));
        block.setAlphaChannel(mask);
        p.drawImage(QPointF((g.l + g.r - mask.width()) / 2.0, y_of(ber) - mask.height() - 4), block);
    }
    return img;
}

}  // namespace zn::gui

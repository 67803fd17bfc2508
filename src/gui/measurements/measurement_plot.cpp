/*
 * Draws the sweep history of one entry, smoothed by a moving average, as a series and a histogram
 * held in two labels. A 200 ms timer drives _tick(), which reads the history and skips the drawing
 * while the recorded length _last_len is no smaller than the history's. Field edits and resizes
 * merely clear _last_len, so drawing happens in the tick alone. The entry is looked up again at
 * each tick, since it can leave the bar while this window stays open.
 */
#include "gui/measurements/measurement_plot.h"

#include "app/model/channel_model.h"
#include "core/log.h"
#include "core/numeric.h"
#include "gui/app_names.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/image_export.h"
#include "gui/measurements/history_images.h"
#include "gui/measurements/measurement_entry.h"
#include "gui/measurements/measurements.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace zn::gui {

namespace {

// Options for a whole-number field between lo and hi. Parser and formatter both round half to
// even, so 2.5 becomes 2 and 3.5 becomes 4, and the text shown matches the number used.
UnitInputOptions count_field(double lo, double hi, const char* tooltip) {
    UnitInputOptions o;
    o.orientation = 'H';
    o.bounds = {lo, hi};
    o.tooltip = tooltip;
    o.custom_parser = [](const QString&, double base, double multiplier) -> std::optional<double> {
        return round_half_even(base * multiplier);
    };
    o.custom_formatter = [](const QString&, double v) -> std::optional<QString> {
        return QString::number(static_cast<long long>(round_half_even_ll(v)));
    };
    return o;
}

}  // namespace

MeasurementPlot::MeasurementPlot(Measurements& bar, MeasurementEntry* entry, QWidget* parent)
    : QWidget(parent), _bar(bar), _entry(entry) {
    log_line("[WINDOW] Measurement plot opened for " + entry->text().toStdString());
    setMinimumSize(500, 500);
    auto* layout = new QVBoxLayout(this);
    waiting = new QLabel(this);
    series = new QLabel(this);
    hist = new QLabel(this);
    // Starts at 24 bins; the window below starts at 1 sweep, which smooths nothing.
    bins = new UnitInput("Histogram Bins", 24, "", count_field(1, 200, "Number of bins to use in histogram display."),
                         this);
    window = new UnitInput("Moving Average Window", 1, "",
                           count_field(1, 50, "Window size (in sweeps) for moving average smoothing."), this);
    for (UnitInput* f : {bins, window}) f->setMaximumWidth(300);
    for (QWidget* w : std::initializer_list<QWidget*>{waiting, series, hist, bins, window}) layout->addWidget(w);
    // A changed field redraws at the next tick.
    bins->set_callback([this](double) { _last_len.reset(); });
    window->set_callback([this](double) { _last_len.reset(); });
    add_save_image_action(
        this, [this] { return image(); }, "history.png");
    connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    _timer.start(200);
}

QImage MeasurementPlot::image() const {
    const QImage top = series->pixmap().toImage(), bottom = hist->pixmap().toImage();
    // Before the first drawing the labels hold no pixmap, and the null image tells the caller so.
    if (top.isNull() || bottom.isNull()) return {};
    // As wide as the wider image and as high as both together: two images of 500 by 200 give 500
    // by 400. The fill shows only beside a narrower one.
    QImage out(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_RGB32);
    out.fill(palette().color(QPalette::Window));
    QPainter painter(&out);
    painter.drawImage(0, 0, top);
    painter.drawImage(0, top.height(), bottom);
    return out;
}

MeasurementEntry* MeasurementPlot::entry() const {
    // The pointer clears itself when the widget is destroyed.
    if (!_entry) return nullptr;
    const auto all = _bar.entries();
    // The bar takes an entry out of its layout first and destroys it later, so a live pointer
    // alone does not prove the entry is still shown; the search covers that gap.
    return std::find(all.begin(), all.end(), _entry.data()) != all.end() ? _entry.data() : nullptr;
}

void MeasurementPlot::resizeEvent(QResizeEvent* event) {
    // The images are drawn for the window's size, so a new size needs a new drawing even without
    // new sweeps.
    _last_len.reset();
    QWidget::resizeEvent(event);
}

void MeasurementPlot::_tick() {
    MeasurementEntry* e = entry();
    if (!e) {
        // Its entry (or the entry's channel) is gone: nothing to read any more.
        waiting->setText("This measurement was removed.");
        waiting->show();
        // Hidden but not cleared: image() can still return the last drawing.
        for (QWidget* w : std::initializer_list<QWidget*>{series, hist, bins}) w->hide();
        return;
    }
    std::vector<double> values;
    for (const auto& [when, v] : e->state().sweep_values) values.push_back(v);
    // 100 pixels of the height are kept for the fields; at the minimum of 500 by 500 each image is
    // 500 by 200.
    const int w = width(), h = (height() - 100) / 2;
    setWindowTitle(e->text());
    const auto n = static_cast<std::size_t>(round_half_even_ll(window->value()));
    // At least n + 1 values are needed. With a window of 1 that makes two, the fewest the image
    // functions accept; with a window of 10 and 4 sweeps the label reads "(4/11)".
    const bool valid = values.size() > n;
    // An empty _last_len always passes, which is how a changed field or size forces a drawing.
    if (_last_len && *_last_len >= values.size()) return;
    std::vector<double> smooth = valid ? meas::moving_average(values, n) : values;
    if (valid) {
        const QString unit = QString::fromUtf8(e->unit().data(), static_cast<qsizetype>(e->unit().size()));
        const PlotStyle style{to_color(QString::fromStdString(channel_color(e->channel(), gui.light_mode()))),
                              gui.light_mode(), unit};
        series->setPixmap(QPixmap::fromImage(series_image(smooth, style, w, h)));
        const int b = static_cast<int>(round_half_even_ll(bins->value()));
        hist->setPixmap(QPixmap::fromImage(histogram_image(smooth, b, style, w, h)));
    } else {
        waiting->setText("Acquiring Sweeps... (" + QString::number(values.size()) + "/" + QString::number(n + 1) + ")");
    }
    waiting->setVisible(!valid);
    // The window field is not in this group: it stays visible while waiting, so a window longer
    // than the history can still be shortened.
    for (QWidget* x : std::initializer_list<QWidget*>{series, hist, bins}) x->setVisible(valid);
    _last_len = smooth.size();
}

}  // namespace zn::gui

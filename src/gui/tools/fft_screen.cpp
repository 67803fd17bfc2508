/*
 * Turns the selected channel's record into a spectrum picture and a set of read-outs, driven by a
 * repeating timer. A tick runs render(), which first lets handle_resize() bring the background
 * grid up to date and then has render_contents() paint on a copy of it. There the record goes
 * through fft::spectrum and fft::analyse, and the results reach the curve, the harmonic markers,
 * the table and the summary row. draw_curve() must run before fill_readouts(), because it sets the
 * _cursor that the table's first row shows.
 */
#include "gui/tools/fft_screen.h"

#include "app/fft_record.h"

#include "core/cpu_time.h"
#include "core/numeric.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/global_state.h"
#include "gui/image_export.h"
#include "gui/tools/fft_info.h"
#include "gui/tools/fft_settings.h"
#include "gui/util.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>

#include <cmath>

namespace zn::gui {

namespace {

// Text in a colour through the shared text renderer's coverage image;
// (x, y) is where `anchor` (a fraction of the text's width and height) lands.
void draw_text(QPainter& p, const QString& text, const QColor& colour, double x, double y, double ax, double ay) {
    // The renderer gives only the coverage of the glyphs; used as the alpha channel of a plain
    // block of colour, it yields text in any colour.
    const QImage coverage = render_text(text);
    if (coverage.isNull()) return;
    QImage ink(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    ink.fill(colour);
    ink.setAlphaChannel(coverage);
    // With ax = 1 and ay = 0.5 the text ends at x and is centred on y, as the level labels need;
    // ax = 0.5 and ay = 0 centre it under a grid line.
    p.drawImage(round_half_even_int(x - ax * coverage.width()), round_half_even_int(y - ay * coverage.height()), ink);
}

QString trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

// A name that matches no unit gives the first in the list, so the caller always has a unit to draw
// with.
const fft::Unit& unit_named(const QString& name) {
    for (const fft::Unit& u : fft::units())
        if (name == QString::fromUtf8(u.name.data(), static_cast<qsizetype>(u.name.size()))) return u;
    return fft::units().front();
}

// A name that matches no window falls back to the rectangular one.
fft::Window window_named(const QString& name) {
    for (const auto& w : fft::windows())
        if (name == QString::fromUtf8(w.name.data(), static_cast<qsizetype>(w.name.size()))) return w.kind;
    return fft::Window::rectangular;
}

}  // namespace

// Keeps references to the settings row, the summary and the table, so these must live for as long
// as the timer can fire. The combo boxes need no signals connected here, since their current
// values are read again at each tick.
FFTScreen::FFTScreen(FFTSettings& settings, FFTInfo& info, QTableWidget& markers, QWidget* parent)
    : QLabel(parent), _settings(settings), _info(info), _markers(markers) {
    setMinimumSize(800, 400);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // follow a hovering pointer.
    setMouseTracking(true);
    add_save_image_action(
        this, [this] { return pixmap().toImage(); }, "spectrum.png");
    connect(&_timer, &QTimer::timeout, this, [this] { render(); });
    _timer.start(30);
}

void FFTScreen::mouseMoveEvent(QMouseEvent* event) {
    pointer = event->position();
    QLabel::mouseMoveEvent(event);
}

void FFTScreen::handle_resize() {
    // The same floor as the minimum size, so the grid geometry is never worked out for a smaller
    // plot.
    const QSize size = this->size().expandedTo(QSize(800, 400));
    if (_grid.size() == size) return;
    _grid = QImage(size, QImage::Format_RGB32);
    _grid.fill(gui.light_mode() ? QColor(242, 242, 255) : QColor(0, 0, 0));
    const fft::Grid g = fft::grid(size.width(), size.height());
    QPainter p(&_grid);
    for (int i = 0; i <= g.nw; ++i) {
        p.setPen(QPen(QColor(128, 128, 128), i == 0 ? 2 : 1));
        p.drawLine(round_half_even_int(g.l + g.dw * i), round_half_even_int(g.t), round_half_even_int(g.l + g.dw * i),
                   round_half_even_int(g.b + 6));
    }
    for (int i = 0; i <= g.nh; ++i) {
        p.setPen(QPen(QColor(128, 128, 128), i == 0 ? 2 : 1));
        p.drawLine(round_half_even_int(g.l - 6), round_half_even_int(g.b - g.dh * i), round_half_even_int(g.r),
                   round_half_even_int(g.b - g.dh * i));
    }
}

void FFTScreen::render() {
    // Thread CPU time rather than wall time, so waiting for other threads is not counted.
    const double t0 = thread_cpu_ms();
    handle_resize();
    setPixmap(QPixmap::fromImage(render_contents().convertToFormat(QImage::Format_RGB888)));
    last_render_ms = thread_cpu_ms() - t0;
}

std::optional<fft::Record> FFTScreen::record_of(const Channel& channel) const { return fft_record(gui, channel.index); }

// Also records the text in last_error, which render_contents() empties at the start of each
// picture.
void FFTScreen::error_text(QPainter& p, const fft::Grid& g, const QString& text, const QColor& colour) {
    last_error = text;
    draw_text(p, text, colour, (g.l + g.r) / 2, (g.t + g.b) / 2, 0.5, 0.5);
}

// The horizontal axis runs from 0 to 1 / (2 d), half the sampling rate: with s.d = 1 µs the right
// edge reads 500 kHz and the middle 250 kHz.
void FFTScreen::draw_axes(QPainter& p, const fft::Grid& g, const fft::Spectrum& s, const fft::Unit& unit,
                          const fft::UnitOffsets& o, const QColor& colour) const {
    const QColor text = gui.light_mode() ? QColor(10, 10, 20) : QColor(240, 240, 240);
    for (int i = 0; i <= g.nw; ++i)
        draw_text(p, QString::fromStdString(format_value(i / (2 * s.d * g.nw))) + "Hz", text, g.l + g.dw * i, g.b + 12,
                  0.5, 0);
    draw_text(p, QString::fromUtf8(unit.name.data(), static_cast<qsizetype>(unit.name.size())), colour, g.l + 5,
              g.t - 20, 1, 0.5);
    // The axis spans 150 dB downwards from -o.scale. With o.scale = 20 the top label is -20 and
    // the bottom one -170.
    for (int i = 0; i <= g.nh; ++i)
        draw_text(p, trimmed(format_value(-i * 150.0 / g.nh - o.scale)), colour, g.l - 12, g.t + g.dh * i, 1, 0.5);
}

// Maps a level so that it agrees with the labels of draw_axes(): the distance from the top is
// proportional to level + o.level + o.scale. With o.scale = 20, a level that reads -20 after
// o.level gives 0 and lies on the top edge, and one that reads -95 gives -75 and lies halfway
// down. The same formula places the harmonic markers in render_contents(), so the two must change
// together.
void FFTScreen::draw_curve(QPainter& p, const fft::Grid& g, const fft::Spectrum& s, const fft::UnitOffsets& o,
                           const QColor& colour) {
    const std::size_t n = s.level.size();
    std::vector<double> xs(n), ys(n);
    QVector<QLineF> segments;
    segments.reserve(static_cast<qsizetype>(n));
    for (std::size_t k = 0; k < n; ++k) {
        // The divisor is at least 1, so a spectrum of one bin lands on the left edge instead of
        // dividing by zero.
        xs[k] = g.l + (g.r - g.l) * static_cast<double>(k) / static_cast<double>(std::max<std::size_t>(n - 1, 1));
        // Levels are cut off at -150 before the offsets are added, which keeps a bin with almost
        // no power, or minus infinity, from giving an unusable coordinate.
        ys[k] = g.t - (std::max(s.level[k], -150.0) + o.level + o.scale) * (g.nh / 150.0) * g.dh;
        if (k > 0) segments.append(QLineF(xs[k - 1], ys[k - 1], xs[k], ys[k]));
    }
    // Stroked as separate segments: a noisy spectrum as one wide polyline
    // makes the rasteriser fill one large self-crossing outline, tens of
    // times slower for the same picture.
    p.setPen(QPen(colour, 2));
    p.drawLines(segments);
    // Cleared first, so that without a pointer position the table's cursor row shows dashes.
    _cursor.reset();
    if (!pointer) return;
    // A pointer in the margins is held at the nearest edge of the plot, and the height is
    // interpolated between neighbouring bins.
    const double x = std::clamp(pointer->x(), g.l, g.r), y = interp(x, xs, ys);
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.drawLine(QPointF(x, g.t), QPointF(x, g.b));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(x, y - 4), QPointF(x - 6, y - 24), QPointF(x + 6, y - 24)}));
    // The position across the plot becomes a frequency: a quarter of the way with d = 1 µs is 0.25
    // × 500 kHz = 125 kHz. The level is taken from s.level without the -150 cut-off, so the table
    // can read lower than the marker is drawn. o.scale is left out because it only shifts the
    // picture.
    _cursor = std::pair{((x - g.l) / (g.r - g.l)) / (2 * s.d), interp(x, xs, s.level) + o.level};
}

void FFTScreen::fill_readouts(const fft::Spectrum& s, const fft::Analysis& a, const fft::Unit& unit) {
    const QString unit_name = QString::fromUtf8(unit.name.data(), static_cast<qsizetype>(unit.name.size()));
    auto cell = [this](int row, int col, const QString& text) {
        // Text is set only when it differs, which spares the table needless updates at the timer's
        // rate. A cell without an item is skipped.
        if (QTableWidgetItem* item = _markers.item(row, col); item && item->text() != text) item->setText(text);
    };
    const auto frequency = [](double f) { return QString::fromStdString(format_value(f, true, 6)) + "Hz"; };
    const auto level = [&](double L) { return QString::fromStdString(fixed_text(L, 3)) + " " + unit_name; };
    cell(0, 1, _cursor ? frequency(_cursor->first) : "—");
    cell(0, 2, _cursor ? level(_cursor->second) : "—");
    // Rows 1 to 5 match marker_table(): row 1 is the peak and row i its i-th harmonic, so a peak
    // at 1 kHz puts 3 kHz in row 3. A harmonic missing from the list shows dashes, while one
    // without a power of its own keeps its frequency and says why.
    for (int i = 1; i <= 5; ++i) {
        const bool kept = static_cast<int>(a.harmonics.size()) >= i;
        QString level_text = "—";
        if (kept) {
            const fft::Harmonic& h = a.harmonics[static_cast<std::size_t>(i - 1)];
            level_text = h.power.has_value() ? level(h.power.value()) : QString("in the peak's bins");
        }
        cell(i, 1, kept ? frequency(i * a.peak_freq) : "—");
        cell(i, 2, level_text);
    }
    _info.points->set(QString::number(s.points));
    _info.bins->set(QString::number(s.level.size()));
    _info.rbw->set(QString::fromStdString(format_value(s.rbw, true, 3)) + "Hz");
    // A unit per hertz makes the figure a density, otherwise it is a total power, so the entry's
    // name follows the unit.
    _info.noise->name->setText(unit.per_hz ? "Noise Floor" : "Noise Power");
    _info.noise->set(QString::fromStdString(format_value(a.noise_value, false, 3)) + unit_name);
    _info.thd->set(a.thd ? QString::fromStdString(format_value(*a.thd, false, 2)) + "dB" : QString("Invalid"));
}

QString FFTScreen::problem_text(fft::SpectrumProblem problem) { return spectrum_problem_text(problem); }

void FFTScreen::clear_readouts(const fft::Spectrum& s) {
    // Column 0 holds the marker names and is left alone.
    for (int row = 0; row < _markers.rowCount(); ++row)
        for (int col = 1; col <= 2; ++col)
            if (QTableWidgetItem* item = _markers.item(row, col); item && item->text() != "—") item->setText("—");
    for (InfoEntry* entry : {_info.bins, _info.rbw, _info.noise, _info.thd}) entry->set("—");
    _info.points->set(QString::number(s.points));
}

QImage FFTScreen::render_contents() {
    last_error.clear();
    // A copy, so that curves and texts never mark the stored grid, which later renders reuse.
    QImage img = _grid.copy();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const fft::Grid g = fft::grid(img.width(), img.height());
    _settings.channel->update();  // a deleted channel leaves the list: never read again
    const Channel* channel = _settings.channel->value();
    const QColor colour = channel ? QColor(channel->color) : QColor(240, 240, 240);
    if (!channel || !channel->active()) {
        error_text(p, g, "Channel not active.", colour);
        return img;
    }
    const std::optional<fft::Record> record = record_of(*channel);
    if (!record) return img;
    const fft::Spectrum s = fft::spectrum(*record, window_named(_settings.window->currentText()), _dft);
    const fft::Unit& unit = unit_named(_settings.units->currentText());
    const fft::UnitOffsets o = fft::offsets(unit, s.rbw);
    if (s.problem != fft::SpectrumProblem::too_few_points) draw_axes(p, g, s, unit, o, colour);
    if (s.problem != fft::SpectrumProblem::none) {
        error_text(p, g, problem_text(s.problem), colour);
        clear_readouts(s);
        return img;
    }
    draw_curve(p, g, s, o, colour);
    const fft::Analysis a = fft::analyse(s, unit, o);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1));
    for (const fft::Harmonic& h : a.harmonics) {
        // A marker needs more than 10 dB over the noise: with noise at -90, a harmonic at -79 is
        // marked and one at -82 is not. The negated comparison also skips a power that is not a
        // number.
        if (!h.power || !(*h.power > a.noise_level + 10)) continue;
        const double x = g.l + (g.r - g.l) * static_cast<double>(h.bin) / static_cast<double>(s.level.size() - 1);
        const double y = g.t - (std::max(s.level[h.bin], -150.0) + o.level + o.scale) * (g.nh / 150.0) * g.dh;
        p.drawPolygon(QPolygonF({QPointF(x, y - 4), QPointF(x - 6, y - 24), QPointF(x + 6, y - 24)}));
    }
    fill_readouts(s, a, unit);
    return img;
}

}  // namespace zn::gui

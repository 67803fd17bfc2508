/*
 * Shows one channel's jitter figures and plots, recomputed by a timer while the window exists.
 * refresh() fetches a report with the channel's stored settings, keeps it in _report, and fills
 * the table and both plots from it. apply() is the way from the entry boxes into
 * gui.jitter_settings, and it ends in a refresh(). Saving and exporting work from _report and
 * start no new analysis, so they match the figures of the latest refresh.
 */
#include "gui/tools/jitter_window.h"

#include "core/atomic_file.h"
#include "core/numeric.h"
#include "core/unit_text.h"
#include "gui/components/figures_table.h"
#include "gui/global_state.h"
#include "gui/tools/jitter_images.h"
#include "gui/util.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zn::gui {

namespace {

// Shared by the window and the saved picture, which sets the two plots side by side at 920 by 300
// pixels.
constexpr int PLOT_W = 460, PLOT_H = 300;

// Number and prefix are multiplied out: "150 mV" is 150 × 0.001 = 0.15. Text that cannot be split
// gives no value.
std::optional<double> read_number(const QLineEdit* box) {
    const std::optional<UnitText> t = split_unit_text(box->text().trimmed().toStdString(), std::nullopt);
    return t ? std::optional(t->base * t->multiplier) : std::nullopt;
}

}  // namespace

JitterWindow::JitterWindow(int channel_index, QWidget* parent) : QDialog(parent), channel(channel_index) {
    setWindowTitle(QString("Jitter Analysis \u2013 CH%1").arg(channel + 1));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    threshold = new QLineEdit(this);
    threshold->setPlaceholderText("half the amplitude");
    gui.setToolTip(threshold,
                   "The voltage whose crossings are timed (\"150 mV\"); empty: half the amplitude, or "
                   "an eye's crossing level.");
    ber = new QLineEdit(this);
    gui.setToolTip(ber, "The bit-error ratio that total jitter and the bathtub's eye width are read at.");
    form->addRow("Threshold:", threshold);
    form->addRow("BER:", ber);
    problem = problem_label(this);
    figures = new FiguresTable(260, this);
    crossing_plot = new QLabel(this);
    bathtub_plot = new QLabel(this);
    auto* plots = new QHBoxLayout();
    plots->addWidget(crossing_plot);
    plots->addWidget(bathtub_plot);
    save_plots = new QPushButton("Save Plots as PNG...", this);
    export_bathtub = new QPushButton("Export Bathtub CSV...", this);
    export_crossing = new QPushButton("Export Crossing CSV...", this);
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {save_plots, export_bathtub, export_crossing}) buttons->addWidget(b);
    layout->addLayout(form);
    layout->addWidget(problem);
    layout->addWidget(figures);
    layout->addLayout(plots);
    layout->addLayout(buttons);

    const ChannelJitterSettings s = jitter_settings_of(gui, channel);
    // Written with its unit in a form that read_number() takes back, so leaving the box unchanged
    // still applies. Empty stands for no fixed threshold.
    threshold->setText(s.threshold ? QString::fromStdString(format_value(*s.threshold)) + "V" : QString());
    ber->setText(QString::fromStdString(shortest_text(s.ber)));
    // Fires on Enter or when the box loses focus, not at each key, so half-typed numbers are not
    // judged.
    connect(threshold, &QLineEdit::editingFinished, this, [this] { apply(); });
    connect(ber, &QLineEdit::editingFinished, this, [this] { apply(); });
    const auto chosen = [this](const char* title, const char* filter) {
        return QFileDialog::getSaveFileName(this, title, QString(), filter);
    };
    // An empty text means success, the convention of save_plots_to() and export_csv_to().
    const auto said = [this](const std::string& why) {
        if (!why.empty()) problem->setText(QString::fromStdString(why));
    };
    // The helpers chosen and said are locals of the constructor, so the slot captures copies of
    // them; references would dangle by the time of a click. An empty path means the dialog was
    // cancelled.
    connect(save_plots, &QPushButton::clicked, this, [=, this] {
        if (const QString path = chosen("Save Plots", "PNG Images (*.png)"); !path.isEmpty()) said(save_plots_to(path));
    });
    connect(export_bathtub, &QPushButton::clicked, this, [=, this] {
        if (const QString path = chosen("Export Bathtub", "CSV Files (*.csv)"); !path.isEmpty())
            said(export_csv_to(path, true));
    });
    connect(export_crossing, &QPushButton::clicked, this, [=, this] {
        if (const QString path = chosen("Export Crossing", "CSV Files (*.csv)"); !path.isEmpty())
            said(export_csv_to(path, false));
    });
    _timer = new QTimer(this);
    connect(_timer, &QTimer::timeout, this, [this] { refresh(); });
    _timer->start(500);
    // Fills the window at once instead of leaving it blank until the first tick, half a second
    // later.
    refresh();
}

// Both boxes are checked before anything is stored, so a bad entry leaves the channel's earlier
// settings in force.
bool JitterWindow::apply() {
    ChannelJitterSettings s;
    // An empty box leaves s.threshold unset, which is a valid choice and not an error.
    if (!threshold->text().trimmed().isEmpty()) {
        const std::optional<double> v = read_number(threshold);
        if (!v || !std::isfinite(*v)) {
            problem->setText("The threshold must be a voltage (for example 150 mV), or empty for half the amplitude.");
            return false;
        }
        s.threshold = *v;
    }
    const std::optional<double> b = read_number(ber);
    // Written as a negated range test so that a value that is not a number is refused too.
    if (!b || !(*b >= MIN_BER && *b <= MAX_BER)) {
        problem->setText("The BER must lie between 1e-18 and 1e-2 (for example 1e-12).");
        return false;
    }
    s.ber = *b;
    gui.jitter_settings.set_channel(channel, s);
    // Shows the effect of the new settings without waiting for the timer.
    refresh();
    return true;
}

void JitterWindow::refresh() {
    // Settings are read from the shared state each time, not from the boxes, so an edit in
    // progress has no effect until apply() accepts it.
    _report = jitter_report(gui, channel, jitter_settings_of(gui, channel));
    const jitter::JitterResult& j = _report.result;
    // A problem with the crossings outranks one with the bathtub; when both are empty the label is
    // cleared.
    problem->setText(QString::fromStdString(j.problem.empty() ? j.bathtub_problem : j.problem));
    // The result's times are in nanoseconds and figure_text is given seconds, so a ui of 1.25 is
    // passed as 1.25e-9.
    std::vector<std::pair<QString, QString>> rows{{"Threshold", figure_text(j.threshold, "V")},
                                                  {"Crossings", QString::number(j.crossings.size())},
                                                  {"Unit interval", figure_text(j.ui * 1e-9, "s")}};
    if (!j.crossings.empty()) {
        const jitter::Crossing& c = j.crossings.front();
        rows.push_back({"First crossing", figure_text(c.mean * 1e-9, "s")});
        rows.push_back({"RMS jitter", figure_text(c.rms * 1e-9, "s")});
        rows.push_back({"Peak-to-peak (0.1-99.9 %)", figure_text(c.pp * 1e-9, "s")});
        // Each crossing's place against the grid of unit intervals.
        constexpr std::size_t LISTED = 16;
        // At most 16 crossings get a row, to keep the table short; the count above still covers
        // them all. Rows are numbered from 1.
        for (std::size_t k = 0; k < j.crossings.size() && k < LISTED; ++k) {
            const jitter::Crossing& x = j.crossings[k];
            const char* edge = x.edge == jitter::Edge::rising ? "rising"
                : x.edge == jitter::Edge::falling             ? "falling"
                                                              : "crossing";
            rows.push_back({QString("TIE %1 (%2 at %3)").arg(k + 1).arg(edge).arg(figure_text(x.mean * 1e-9, "s")),
                            figure_text(x.tie * 1e-9, "s")});
        }
    }
    // These figures exist only when the tails could be fitted; otherwise their rows are left out.
    if (j.decomposition) {
        const jitter::Decomposition& d = *j.decomposition;
        // The BER the report was made with, so the labels agree with the figures even while the
        // box is being edited.
        const QString at = QString::fromStdString(shortest_text(_report.settings.ber));
        rows.push_back({"RJ (rms)", figure_text(d.rj * 1e-9, "s")});
        rows.push_back({"DJ (delta-delta)", figure_text(d.dj * 1e-9, "s")});
        rows.push_back({"TJ at " + at, figure_text(d.tj * 1e-9, "s")});
        rows.push_back({"Eye width at " + at, figure_text(j.eye_width * 1e-9, "s")});
        rows.push_back({"Fit quality (R\u00b2 of the tails)", QString::number(d.quality(), 'f', 4)});
    }
    figures->show_rows(rows);
    // Colours are looked up at each refresh, so a change between light and dark mode reaches the
    // plots at the next tick.
    const PlotStyle style{to_color(QString::fromStdString(channel_color(channel, gui.light_mode()))), gui.light_mode(),
                          "s"};
    crossing_plot->setPixmap(QPixmap::fromImage(crossing_image(j, style, PLOT_W, PLOT_H)));
    bathtub_plot->setPixmap(QPixmap::fromImage(bathtub_image(j, _report.settings.ber, style, PLOT_W, PLOT_H)));
}

QImage JitterWindow::plots_image() const {
    const PlotStyle style{to_color(QString::fromStdString(channel_color(channel, gui.light_mode()))), gui.light_mode(),
                          "s"};
    // A new QImage has undefined pixels; the two plots cover it completely, so it needs no fill.
    // If their sizes change, that must still hold.
    QImage out(2 * PLOT_W, PLOT_H, QImage::Format_RGB888);
    QPainter p(&out);
    p.drawImage(0, 0, crossing_image(_report.result, style, PLOT_W, PLOT_H));
    p.drawImage(PLOT_W, 0, bathtub_image(_report.result, _report.settings.ber, style, PLOT_W, PLOT_H));
    return out;
}

std::string JitterWindow::save_plots_to(const QString& path) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so a failed encoding never touches the file at the
    // path.
    if (!plots_image().save(&buffer, "PNG")) return "The plots could not be encoded as PNG.";
    try {
        write_file_atomic(path.toStdString(),
                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        return std::string("Could not save the plots: ") + e.what();
    }
    return {};
}

std::string JitterWindow::export_csv_to(const QString& path, bool bathtub) const {
    const std::string text = bathtub ? bathtub_csv(_report) : crossing_csv(_report);
    // Checked before writing, so a missing result gives a message instead of an empty file.
    if (text.empty()) return bathtub ? "There is no bathtub to export." : "There is no crossing to export.";
    try {
        write_file_atomic(path.toStdString(), text);
    } catch (const std::exception& e) {
        return std::string("Could not export: ") + e.what();
    }
    return {};
}

}  // namespace zn::gui

/*
 * Edits the eye measurement settings of one channel and shows the resulting report. The stored
 * settings are the reference: the widgets are filled from them, and an edit reaches them only
 * through apply, which checks the input first. The report comes from the shared eye analysis,
 * whose update signal redraws the table, the verdict and the details. A mask loaded from a file is
 * kept in the window, so that it can be listed and chosen beside the built-in ones. The settings
 * entry lives no longer than the window, whose destructor removes it.
 */
#include "gui/tools/eye_window.h"

#include "core/numeric.h"
#include "core/unit_text.h"
#include "gui/components/figures_table.h"
#include "gui/global_state.h"
#include "gui/util.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace zn::gui {

namespace {

// Both entries are recognised by their text, so the list and the comparisons have to share these
// constants.
constexpr const char* NO_MASK = "No mask";
constexpr const char* FROM_FILE = "From file...";

}  // namespace

// Fills the widgets before connecting them, so the setup cannot trigger apply. An entry already
// stored for the channel is taken over; otherwise defaults are used.
EyeWindow::EyeWindow(int channel_index, QWidget* parent) : QDialog(parent), channel(channel_index) {
    setWindowTitle(QString("Eye Analysis \u2013 CH%1").arg(channel + 1));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    bit_rate = new QLineEdit(this);
    bit_rate->setPlaceholderText("from the crossings");
    gui.setToolTip(bit_rate, "The bit rate (\"10G\", \"2.5 Gb/s\"); empty: the unit interval between the crossings.");
    mask = new QComboBox(this);
    mask->addItem(NO_MASK);
    for (const eye::Mask& m : eye::builtin_masks()) mask->addItem(QString::fromStdString(m.name));
    mask->addItem(FROM_FILE);
    target = new QLineEdit(this);
    gui.setToolTip(target, "The hit ratio the mask test must stay within.");
    form->addRow("Bit rate:", bit_rate);
    form->addRow("Mask:", mask);
    form->addRow("Hit-ratio target:", target);
    problem = problem_label(this);
    figures = new FiguresTable(300, this);
    verdict = new QLabel(this);
    verdict->setStyleSheet("font-weight: bold; font-size: 15px");
    details = new QLabel(this);
    details->setWordWrap(true);
    frame_eye = new QPushButton("Centre the Eye", this);
    gui.setToolTip(frame_eye, "Timebase: the eye's centre in the middle of the display, 1.5 to 2 unit intervals wide.");
    layout->addLayout(form);
    for (QWidget* w : std::initializer_list<QWidget*>{problem, figures, verdict, details, frame_eye})
        layout->addWidget(w);
    setMinimumWidth(380);

    const auto& all = gui.eye_settings.state().channels;
    const auto it = all.find(channel);
    const ChannelEyeSettings settings = it == all.end() ? ChannelEyeSettings{} : it->second;
    // A stored mask that is not built in came from a file. Without this copy its name would be
    // absent from the list, and the next apply would drop it.
    if (settings.mask && !builtin_mask(settings.mask->name)) _file_mask = settings.mask;
    show_settings(settings);
    // Stores the defaults so that an entry exists: the later lookups with at(channel) would throw
    // without one.
    if (it == all.end()) gui.eye_settings.set_channel(channel, settings);

    connect(bit_rate, &QLineEdit::editingFinished, this, [this] { apply(); });
    connect(target, &QLineEdit::editingFinished, this, [this] { apply(); });
    // The activated signal comes from the user's choice only, so setting the box in show_settings
    // neither runs apply nor opens a file chooser. It also fires when "From file..." is picked
    // twice in a row.
    connect(mask, &QComboBox::activated, this, [this] {
        // This entry is an action, not a mask. After a cancelled chooser the box is set back to
        // the stored mask.
        if (mask->currentText() == FROM_FILE) {
            const QString path = QFileDialog::getOpenFileName(this, "Load Mask", QString(), "JSON Files (*.json)");
            if (!path.isEmpty())
                load_mask_file(path);
            else
                show_settings(gui.eye_settings.state().channels.at(channel));
            return;
        }
        apply();
    });
    connect(frame_eye, &QPushButton::clicked, this, [this] { centre_eye(); });
    _subscription = gui.eyes.updated.subscribe([this](long) { show_report(); });
    gui.eyes.current(channel);
    show_report();
}

// The subscription holds a pointer to this window, so it has to go before the window does.
EyeWindow::~EyeWindow() {
    gui.eyes.updated.unsubscribe(_subscription);
    gui.eye_settings.remove_channel(channel);
}

// Changes the widgets only, never the stored settings. An unset bit rate leaves the field empty,
// which apply reads back as unset.
void EyeWindow::show_settings(const ChannelEyeSettings& s) {
    bit_rate->setText(s.bit_rate ? QString::fromStdString(format_value(*s.bit_rate)) + "b/s" : QString());
    target->setText(QString::fromStdString(shortest_text(s.target)));
    // Inserts the file's mask once, just before the last entry, so "From file..." stays at the
    // end: with four entries it goes in at index 3.
    if (_file_mask && mask->findText(QString::fromStdString(_file_mask->name)) < 0)
        mask->insertItem(mask->count() - 1, QString::fromStdString(_file_mask->name));
    mask->setCurrentText(s.mask ? QString::fromStdString(s.mask->name) : QString(NO_MASK));
}

// Builds a complete new set of settings and stores it only if all of it is valid. On false the
// stored settings are unchanged and the label names the range that was missed.
bool EyeWindow::apply() {
    ChannelEyeSettings s;
    const std::string rate = bit_rate->text().trimmed().toStdString();
    if (!rate.empty()) {
        const std::optional<UnitText> t = split_unit_text(rate, std::nullopt);
        // Text that cannot be parsed becomes NAN. The range test is written as a negation because
        // comparisons with NAN are false; testing for below or above the limits would let it
        // through.
        const double v = t ? t->base * t->multiplier : NAN;
        if (!(v >= MIN_BIT_RATE && v <= MAX_BIT_RATE)) {
            problem->setText("The bit rate must lie between 1 Mb/s and 1 Tb/s (for example 10G).");
            return false;
        }
        s.bit_rate = v;
    }
    const std::optional<UnitText> t = split_unit_text(target->text().trimmed().toStdString(), std::nullopt);
    const double ratio = t ? t->base * t->multiplier : NAN;
    // Both ends are allowed. As above, the negated form also refuses NAN.
    if (!(ratio >= 0 && ratio <= 1)) {
        problem->setText("The hit-ratio target must lie between 0 and 1 (for example 5e-5).");
        return false;
    }
    s.target = ratio;
    const std::string name = mask->currentText().toStdString();
    // A built-in mask wins over a file's mask of the same name. "No mask" matches neither, so the
    // mask stays unset.
    if (const eye::Mask* m = builtin_mask(name))
        s.mask = *m;
    else if (_file_mask && _file_mask->name == name)
        s.mask = _file_mask;
    // The settings are stored before the report is asked for, so that the report can take them
    // into account.
    gui.eye_settings.set_channel(channel, s);
    gui.eyes.current(channel);
    show_report();
    return true;
}

// Stores nothing unless the file reads as a mask. On failure the box, which still stands at "From
// file...", returns to the stored mask.
void EyeWindow::load_mask_file(const QString& path) {
    std::string why;
    std::optional<eye::Mask> m;
    try {
        m = eye::read_mask_file(path.toStdString());
    } catch (const eye::MaskError& e) {
        why = e.what();
    }
    if (!m) {
        // Both texts go into one arg call, so a "%2" inside the file name is not taken for a
        // placeholder.
        problem->setText(QString("%1 is not a mask: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(why)));
        show_settings(gui.eye_settings.state().channels.at(channel));
        return;
    }
    // The order matters: show_settings lists the new name only once _file_mask is set, and
    // setCurrentText can select it only once it is listed. apply then stores the choice.
    _file_mask = m;
    show_settings(gui.eye_settings.state().channels.at(channel));
    mask->setCurrentText(QString::fromStdString(m->name));
    apply();
}

// The centre lies half a unit interval after the first crossing. Times are in nanoseconds: a
// crossing at 0.0312 and an interval of 0.1 give 0.0812, which is rounded to 81 ps and passed on
// as 8.1e-11 s.
void EyeWindow::centre_eye() {
    const EyeReport* r = gui.eyes.current(channel);
    if (!r || !r->figures) {
        problem->setText("The eye must be measured before it can be centred.");
        return;
    }
    // The shortest step of the base that still shows 1.5 intervals: both
    // crossings and the eye between them (the 1-2-5 steps give 1.5 to 3.75).
    const double ui_ps = r->figures->ui * 1e3;
    const BaseStep* best = &base_steps().front();
    // The last match wins, so the list has to run from the longest step to the shortest. For an
    // interval of 100 ps, 12 steps must cover 150 ps: 20 ps passes with 240, 10 ps fails with 120.
    // If no step is long enough, the first one stays.
    for (const BaseStep& s : base_steps())
        if (12 * s.ps >= 1.5 * ui_ps) best = &s;
    // To the picosecond: the axis labels then read as round numbers.
    const double centre_s = std::round((r->figures->first.time + r->figures->ui / 2) * 1e3) * 1e-12;
    // The position is tried only after the base was accepted; a refusal of either shows the
    // timebase's reason.
    if (!gui.timebase.set_base(best->ps) || !gui.timebase.set_position(centre_s))
        problem->setText(QString::fromStdString("The timebase stays: " + gui.timebase.refusal()));
}

namespace {

// An edge's time, or why there is none.
QString edge_text(double ns, const std::string& problem) {
    // The reason replaces the number only if there is one; a non-finite time without a reason
    // still goes to figure_text.
    if (std::isfinite(ns) || problem.empty()) return figure_text(ns * 1e-9, "s");
    return QString::fromStdString(problem);
}

// A crossing's spread narrower than the record's spacing is not zero.
QString peak_to_peak_text(const eye::Crossing& c) {
    // A spread that is not finite, together with a known resolution, means the crossing was too
    // narrow to measure, so the limit is shown instead. Without a positive resolution there is no
    // limit to name.
    if (std::isfinite(c.pp) || !(c.resolution > 0)) return figure_text(c.pp * 1e-9, "s");
    return QString("below the %1 the record resolves").arg(figure_text(c.resolution * 1e-9, "s"));
}

}  // namespace

// Rebuilds the display from the channel's latest report. It runs after each update signal and
// after a successful apply, so it starts by clearing the old rows. Without a report the table is
// hidden and the other labels keep their text.
void EyeWindow::show_report() {
    const EyeReport* r = gui.eyes.report(channel);
    figures->setRowCount(0);
    // Words instead of numbers while the eye cannot be measured.
    figures->setVisible(r && r->figures);
    if (!r) return;
    // Also replaces messages that apply, load_mask_file or centre_eye left in this label; an empty
    // problem clears them.
    problem->setText(QString::fromStdString(r->problem));
    if (r->figures) {
        const eye::EyeFigures& f = *r->figures;
        // The report holds times in nanoseconds, while figure_text is given seconds, hence the
        // factor 1e-9: 0.1 becomes 1e-10 s.
        figures->show_rows({
            {"Unit interval", figure_text(f.ui * 1e-9, "s")},
            {"One level", figure_text(f.one, "V")},
            {"Zero level", figure_text(f.zero, "V")},
            {"Eye amplitude", figure_text(f.amplitude, "V")},
            {"Eye height (3 \u03c3)", figure_text(f.height, "V")},
            {"Eye height (BER 1e-12)", figure_text(f.height_ber, "V")},
            {"Eye width (3 \u03c3)", figure_text(f.width * 1e-9, "s")},
            {"Crossing level", QString::fromStdString(fixed_text(f.crossing_percent, 1)) + " %"},
            {"Q factor", QString::fromStdString(fixed_text(f.q, 2))},
            {"Signal-to-noise ratio", QString::fromStdString(fixed_text(f.snr_db, 1)) + " dB"},
            {"Rise time (20-80 %)", edge_text(f.rise, f.edge_problem)},
            {"Fall time (20-80 %)", edge_text(f.fall, f.edge_problem)},
            {"Jitter (RMS)", figure_text(f.first.rms * 1e-9, "s")},
            {"Jitter (peak-to-peak)", peak_to_peak_text(f.first)},
        });
    }
    // Without a mask test the verdict stays blank, unless the report was made with a mask; then
    // the user is told why there is no result.
    if (!r->hits || !r->verdict) {
        verdict->setText(r->settings.mask ? "No mask test without an eye" : "");
        details->clear();
        return;
    }
    const char* colour = *r->verdict == eye::Verdict::pass ? "#30b050"
        : *r->verdict == eye::Verdict::fail                ? "#e04040"
                                                           : "#d0a020";
    verdict->setText(QString("<span style='color:%1'>%2</span>").arg(colour, verdict_word(*r->verdict)));
    QString polygons;
    // Joins the hits of the polygons in their order, with three significant digits: 0 and 0.001234
    // give "0, 0.00123".
    for (double h : r->hits->per_polygon) polygons += (polygons.isEmpty() ? "" : ", ") + QString::number(h, 'g', 3);
    // The target comes from the report's own settings, not from the input field, so it is the one
    // this verdict was reached with even while the user is typing another.
    details->setText(QString("Hit ratio %1 \u00b1 %2 against %3, %4\nHits per polygon: %5\nMargin: %6 %\n"
                             "Red on the display: points whose hits stand out of their noise by three deviations")
                         .arg(QString::number(r->hits->ratio(), 'g', 3),
                              QString::number(r->hits->uncertainty(), 'g', 2),
                              QString::fromStdString(shortest_text(r->settings.target)), basis_words(*r->hits),
                              polygons, QString::fromStdString(fixed_text(r->margin, 1))) +
                     (*r->verdict == eye::Verdict::undecided
                          ? QString("\nToo few samples behind each point to tell: raise the CDF sampling options' "
                                    "minimum.")
                          : QString()));
}

}  // namespace zn::gui

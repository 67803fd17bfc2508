/*
 * Lets the user read a channel as a TDR response and shows the outcome. Each handler takes a copy
 * of the model's TDR settings, changes one field and hands the copy back, so the other fields
 * survive. Changes to the incident region calibrate again at once and are rolled back on failure,
 * while the line start and the reference impedance are only stored. Problems come back as text,
 * empty on success, and go to the status line after show_state, which would otherwise overwrite
 * them.
 */
#include "gui/channel/tdr_panel.h"

#include "app/tdr_calibration.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/util.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zn::gui {

namespace {

// In the order of the drop-down's rows: _choose_unit maps row to unit and show_state maps unit to
// row through this array, so a new unit needs a place in both lists.
constexpr tdr::Unit UNITS[] = {tdr::Unit::volts, tdr::Unit::rho, tdr::Unit::ohms};

QString calibration_text(const TdrSettings& t) {
    if (!t.calibration) return "Not calibrated";
    const tdr::Calibration& c = *t.calibration;
    QString text = "Step " + format_value_q(c.incident, true, 4) + "V over " + format_value_q(c.base, true, 4) +
        "V, launch at " + format_value_q(c.launch * 1e-9, true, 4) + "s";
    text += t.reference ? "\nLine from " + format_value_q(*t.reference, true, 4) + "s" : "\nLine from the launch";
    return text;
}

}  // namespace

TdrPanel::TdrPanel(ChannelModel& model, QWidget* parent) : QWidget(parent), _model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(4);
    unit = new QComboBox(this);
    unit->addItems({"Vertical: Volts (V)", QString::fromUtf8("Vertical: Reflection (ρ)"),
                    QString::fromUtf8("Vertical: Impedance (Ω)")});
    gui.setToolTip(unit,
                   "Reads the channel as a TDR step response: the reflection coefficient or the impedance along "
                   "the line.\nThe vertical labels, the cursor readouts and the TDR measurements follow.");
    UnitInputOptions zo;
    zo.orientation = 'H';
    zo.bounds = {MIN_Z0, MAX_Z0};
    zo.tooltip = "Reference impedance: the impedance of a line that reflects nothing.";
    // Runs for the user's edits only; show_state uses z0->show, which does not call back.
    zo.callback = [this](double value) {
        TdrSettings t = _model.state().tdr;
        t.z0 = value;
        _model.set_tdr(t);
    };
    z0 = new UnitInput("Z0", 50, QString::fromUtf8("Ω"), zo, this);
    calibrate = new QPushButton("Calibrate", this);
    gui.setToolTip(calibrate, "Measures the base level and the incident step on the trace as it is now.");
    region_from_cursors = new QPushButton("Incident: Cursors", this);
    gui.setToolTip(region_from_cursors, "Reads the incident level between the two placed cursors.");
    region_auto = new QPushButton("Automatic", this);
    gui.setToolTip(region_auto, "Reads the incident level on the first flat level after the launch step.");
    reference_from_cursor = new QPushButton("Line Start: Cursor 1", this);
    gui.setToolTip(reference_from_cursor, "Distances along the line count from cursor 1's time.");
    reference_auto = new QPushButton("Launch", this);
    gui.setToolTip(reference_auto, "Distances along the line count from the launch step.");
    status = new QLabel(this);
    status->setWordWrap(true);
    auto* grid = new QGridLayout;
    grid->addWidget(region_from_cursors, 0, 0);
    grid->addWidget(region_auto, 0, 1);
    grid->addWidget(reference_from_cursor, 1, 0);
    grid->addWidget(reference_auto, 1, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{unit, z0, calibrate}) layout->addWidget(w);
    layout->addLayout(grid);
    layout->addWidget(status);

    connect(unit, &QComboBox::currentIndexChanged, this, [this](int i) { _choose_unit(i); });
    connect(calibrate, &QPushButton::clicked, this, [this] { _calibrate(); });
    connect(region_from_cursors, &QPushButton::clicked, this, [this] {
        const CursorState& c = gui.cursors.state();
        const auto& t0 = c.points[0].first;
        const auto& t1 = c.points[1].first;
        // Needs both cursors placed at different times, as equal times would give a region of no
        // width.
        if (c.stage != 2 || !t0 || !t1 || *t0 == *t1) return _say("Place both cursors around the incident level");
        TdrSettings next = _model.state().tdr;
        // The cursors may stand in either order: times of 5 ns and 2 ns give the region 2 ns to 5
        // ns.
        next.region = std::array{std::min(*t0, *t1), std::max(*t0, *t1)};
        _recalibrate_with(next);
    });
    connect(region_auto, &QPushButton::clicked, this, [this] {
        TdrSettings next = _model.state().tdr;
        // An empty region means the level is found automatically, so the calibration has to run
        // again without the marked range.
        next.region.reset();
        _recalibrate_with(next);
    });
    connect(reference_from_cursor, &QPushButton::clicked, this, [this] {
        // Only cursor 1's time is needed here, so the second cursor may be missing.
        const auto& t0 = gui.cursors.state().points[0].first;
        if (!t0) return _say("Place cursor 1 where the line begins");
        TdrSettings next = _model.state().tdr;
        next.reference = *t0;
        _model.set_tdr(next);
    });
    connect(reference_auto, &QPushButton::clicked, this, [this] {
        TdrSettings next = _model.state().tdr;
        // An empty reference makes the line start at the launch. The calibration is left alone.
        next.reference.reset();
        _model.set_tdr(next);
    });
    // Comes last because it writes to the unit box, the impedance field and the status line, which
    // must exist by then.
    show_state(_model.state());
}

// Brings the panel in line with the model without changing it. The status line is rewritten and
// its red colour cleared, so an earlier problem disappears.
void TdrPanel::show_state(const ChannelSettings& state) {
    {
        // Held only for this block: selecting the row would otherwise run _choose_unit as if the
        // user had picked it.
        const QSignalBlocker quiet(unit);
        const auto at = std::find(std::begin(UNITS), std::end(UNITS), state.tdr.unit) - std::begin(UNITS);
        unit->setCurrentIndex(static_cast<int>(at));
    }
    z0->show(state.tdr.z0);
    status->setStyleSheet("");
    status->setText(calibration_text(state.tdr));
}

void TdrPanel::_choose_unit(int index) {
    // An empty selection reports -1, which the clamp turns into the first row, volts, instead of
    // reading before the array.
    const tdr::Unit chosen = UNITS[std::clamp(index, 0, 2)];
    const std::string problem = app::set_tdr_unit(_model, chosen);
    show_state(_model.state());  // back to the unit in force when refused
    if (!problem.empty()) _say(QString::fromStdString(problem));
}

void TdrPanel::_calibrate() {
    const std::string problem = app::calibrate_tdr(_model);
    show_state(_model.state());
    if (!problem.empty()) _say(QString::fromStdString(problem));
}

void TdrPanel::_recalibrate_with(const TdrSettings& next) {
    // The whole channel state is saved, not just its TDR part, so the rollback also undoes
    // anything else that changed in between.
    const ChannelSettings before = _model.state();
    // The new settings go in first because calibrate_tdr gets nothing but the model and reads them
    // from there.
    _model.set_tdr(next);
    const std::string problem = app::calibrate_tdr(_model);
    if (!problem.empty()) _model.assign(before);
    show_state(_model.state());
    if (!problem.empty()) _say(QString::fromStdString(problem));
}

void TdrPanel::_say(const QString& problem) {
    status->setStyleSheet("color: #d02020;");
    status->setText(problem);
}

}  // namespace zn::gui

/*
 * Edits the sampling numbers held by gui.api through three integer fields and an automatic switch.
 * An edit goes from the field's callback to handle_accept, for the two trigger limits by way of
 * _enforce_constraints. With the switch off, values flow from the fields to the API; with it on,
 * the API works them out and they flow back into the locked fields. While there is no API, the
 * dialog shows fallback values and applies nothing.
 */
#include "gui/tools/cdf_settings.h"

#include "app/model/sampling_limits.h"
#include "core/log.h"
#include "core/numeric.h"
#include "gui/global_state.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zn::gui {

// The limit itself still shows as digits: 1e7 gives "10000000", and anything larger the infinity
// sign. Halves round to the even neighbour, so 2.5 shows as 2 and 3.5 as 4.
std::optional<QString> int_formatter(const QString&, double value) {
    if (value > 1e7) return QString("\u221E");
    return QString::number(static_cast<long long>(round_half_even_ll(value)));
}

// The infinity test comes first and ignores the parsed number. Otherwise the prefix is applied
// before rounding: a base of 1.5 with a multiplier of 1000 gives 1500, not the 2000 that rounding
// 1.5 first would give.
std::optional<double> int_parser(const QString& text, double base, double multiplier) {
    if (text.contains(QChar(0x221E)) || text.contains("inf", Qt::CaseInsensitive)) return NMAX_RANGE.high;
    return round_half_even(base * multiplier);
}

namespace {

// Options shared by the three fields, which differ in bounds, tooltip and what an edit sets off.
UnitInputOptions field(double lo, double hi, const char* tooltip, std::function<void(double)> callback) {
    UnitInputOptions o;
    o.orientation = 'H';
    o.bounds = {lo, hi};
    o.tooltip = tooltip;
    o.custom_formatter = int_formatter;
    o.custom_parser = int_parser;
    o.callback = std::move(callback);
    return o;
}

}  // namespace

CDFSettings::CDFSettings(QWidget* parent) : QDialog(parent) {
    log_line("[WINDOW] CDF sampling opened.");
    setWindowTitle("CDF Sampling Options");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel("See User Manual Section 3.8.1 for guidance.", this);
    note->setStyleSheet("font-size: 13px; color: #" + QString::fromStdString(gui.highlight_color()) + ";");
    automatic = new QCheckBox("Automatically determine from holdoff", this);
    gui.setToolTip(automatic,
                   "If checked, the minimum triggers per sample is adjusted automatically to maintain a "
                   "constant sampling timescale.");
    const double n0 = gui.api ? static_cast<double>(gui.api->nmin()) : 5;
    const double n1 = gui.api ? static_cast<double>(gui.api->nmax()) : NMAX_RANGE.high;
    const double k0 = gui.api ? static_cast<double>(gui.api->k()) : 40;
    // The callback reaches nmax through this dialog when it runs, and nmax is not built yet at
    // this point. It must therefore not run before all three fields exist.
    nmin = new UnitInput("Minimum Triggers/Sample", n0, "",
                         field(NMIN_RANGE.low, NMIN_RANGE.high,
                               "Minimum number of triggers acquired at each sampled voltage, in each CDF.\nHigher "
                               "values yield more accurate results.",
                               [this](double v) { _enforce_constraints(v, true); }),
                         this);
    nmax = new UnitInput("Maximum Triggers/Sample", n1, "",
                         field(NMAX_RANGE.low, NMAX_RANGE.high,
                               "Maximum number of triggers acquired at each sampled voltage, in each CDF.\nType "
                               "\u201Cinf\u201D to disable this limit (recommended).",
                               [this](double v) { _enforce_constraints(v, false); }),
                         this);
    // The sample count has no partner to keep in order, so an edit goes straight to handle_accept.
    k = new UnitInput("Samples per CDF", k0, "",
                      field(K_RANGE.low, K_RANGE.high,
                            "Number of sampled voltages in each CDF.\nHigher values allow more complex features to be "
                            "resolved.",
                            [this](double) { handle_accept(); }),
                      this);
    // The first text is written without the hooks: show the values in their form.
    for (UnitInput* f : {nmin, nmax, k}) f->box->setText(f->format(f->value()));
    auto* apply = new QPushButton("Apply", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    for (QWidget* w : std::initializer_list<QWidget*>{note, automatic, nmin, nmax, k}) layout->addWidget(w);
    layout->addStretch();
    layout->addLayout(buttons);
    // Apply leaves the dialog open, since handle_accept neither accepts nor closes it.
    connect(apply, &QPushButton::clicked, this, [this] { handle_accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const bool on = gui.api && gui.api->_auto_nmin;
    {
        const QSignalBlocker quiet(automatic);
        automatic->setChecked(on);
    }
    connect(automatic, &QCheckBox::stateChanged, this, [this](int state) { _set_auto(state); });
    // Called directly so that the fields are locked or freed to match the box from the start. With
    // an API present this also applies the settings once as the dialog opens.
    _set_auto(on ? 2 : 0);
}

// Keeps the minimum at or below the maximum, with the field just edited winning. With 5 and 100, a
// new minimum of 200 raises the maximum to 200; a new maximum of 50 then lowers the minimum to 50.
void CDFSettings::_enforce_constraints(double value, bool is_min) {
    if (is_min && nmax->value() < value) nmax->show(value);
    if (!is_min && nmin->value() > value) nmin->show(value);
    handle_accept();
}

void CDFSettings::_set_auto(int state) {
    if (!gui.api) return;
    // Any state but 0 counts as on. The flag is stored before handle_accept runs, because that
    // method branches on it.
    gui.api->_auto_nmin = state != 0;
    gui._auto_nmin_check_state = state;
    for (UnitInput* f : {nmin, nmax, k}) f->setEnabled(state == 0);
    handle_accept();
}

// Manual mode sends the fields to the API and stops there; automatic mode goes on to read the
// results back.
void CDFSettings::handle_accept() {
    if (!gui.api) return;
    if (!gui.api->_auto_nmin) {
        gui.api->set_nmin(nmin->value(), nmax->value(), k->value());
        return;
    }
    // Has to run before the reads below, or the fields would show the previous settings.
    gui.api->_set_auto_nmin();
    // The fields show the automatic settings now in force, not the last typed.
    nmin->show(static_cast<double>(gui.api->nmin()));
    nmax->show(static_cast<double>(gui.api->nmax()));
    k->show(static_cast<double>(gui.api->k()));
}

}  // namespace zn::gui

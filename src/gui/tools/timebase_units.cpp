#include "gui/tools/timebase_units.h"

#include "core/numeric.h"
#include "gui/components/unit_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zn::gui {

std::optional<QString> vprop_formatter(const QString&, double value) {
    return QString::fromStdString(fixed_text(value, 3));
}

// The ratio needs no unit prefix, so the text and multiplier are ignored and the base number is
// returned as it is.
std::optional<double> vprop_parser(const QString&, double base, double) { return base; }

TimebaseUnits::TimebaseUnits(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Timebase Units");
    setModal(true);
    setMaximumWidth(300);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel("Horizontal Units", this);
    caption->setStyleSheet("margin-left: 8px; margin-right: 8px");
    unit_list = new QComboBox(this);
    for (const TimeUnit& u : units) unit_list->addItem(QString(u.name) + " (" + u.symbol + ")");
    gui.setToolTip(unit_list, "Units for horizontal axis labels and cursor readout.",
                   "margin-left: 8px; margin-right: 8px");
    UnitInputOptions o;
    o.bounds = {0.01, 1};
    o.custom_formatter = vprop_formatter;
    o.custom_parser = vprop_parser;
    o.tooltip =
        "Speed of signal as a fraction of the speed of light.\nUsed as a multiplier for converting to distance "
        "units.";
    o.callback = [this](double) { _update(); };
    vprop = new UnitInput("Velocity of Propagation:", 1, "", o, this);
    vprop->box->setText(vprop->format(vprop->value()));
    tdr = new QCheckBox("TDR Mode (Halve Distances)", this);
    gui.setToolTip(tdr,
                   "If checked, all displayed distances are halved to account for round-trip delay in a TDR setup.",
                   "margin-left: 12px");
    for (QWidget* w : std::initializer_list<QWidget*>{caption, unit_list, vprop, tdr}) layout->addWidget(w);
    connect(unit_list, &QComboBox::currentIndexChanged, this, [this] { _update(); });
    connect(tdr, &QCheckBox::clicked, this, [this] { _update(); });
    _ready = true;
    if (const auto& units = gui._time_transform.state()) deserialize(*units);
}

void TimebaseUnits::_update() {
    if (!_ready) return;
    const TimeUnit& u = units[static_cast<std::size_t>(std::max(0, unit_list->currentIndex()))];
    gui._time_transform.assign(TimeTransform{u.symbol, u.name, u.factor, vprop->value(), tdr->isChecked()});
}

void TimebaseUnits::deserialize(const TimeTransform& record) {
    // A symbol that isn't in the table falls back to row 0, seconds.
    int row = 0;
    for (std::size_t i = 0; i < units.size(); ++i)
        if (record.symbol == units[i].symbol) {
            row = static_cast<int>(i);
            break;
        }
    // The constructor passes *gui._time_transform itself as the record. Without the flag, changing
    // the row would run _update, which would overwrite that record with the widgets' old velocity
    // and TDR state before the next lines read them.
    _ready = false;
    unit_list->setCurrentIndex(row);
    vprop->set_value(record.vprop);
    tdr->setChecked(record.tdr);
    _ready = true;
    _update();
}

}  // namespace zn::gui

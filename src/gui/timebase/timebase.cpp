/*
 * Holds both faces of the timebase side by side in one group box and shows the one that fits the
 * power-user setting. The faces edit the shared timebase model themselves; this panel adds the
 * switch between them, the lock and a JSON snapshot of the visible face.
 */
#include "gui/timebase/timebase.h"

#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/timebase/options.h"
#include "gui/timebase/pu_info.h"
#include "gui/timebase/pu_options.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace zn::gui {

namespace timebase {

Timebase::Timebase(QWidget* parent) : QGroupBox("Timebase", parent) {
    setStyleSheet("QGroupBox {font-size: 13px; font-weight: normal}");
    auto* layout = new QHBoxLayout(this);
    options = new Options(this);
    pu_options = new PUOptions(this);
    pu_info = new PUInfo(this);
    layout->addWidget(options);
    layout->addWidget(pu_options);
    layout->addWidget(pu_info);
    // Needs all three children, so it follows their construction, as does the first setDisabled
    // below.
    update_pu();
    // Locked while auto-tracking moves the timebase.
    _locked_handle = gui.timebase.subscribe([this](const TimebaseState& now) { setDisabled(now.locked); });
    // Applies the lock already in force; the subscription handles later changes.
    setDisabled(gui.timebase.state().locked);
}

// The subscribed lambda holds this panel's pointer, so it must not outlive the panel.
Timebase::~Timebase() { gui.timebase.unsubscribe(_locked_handle); }

void Timebase::update_pu() {
    const bool pu = gui.power_user();
    options->setVisible(!pu);
    pu_options->setVisible(pu);
    pu_info->setVisible(pu);
    setMaximumWidth(pu ? 330 : 250);
}

// The "pu" flag tells a reader which keys follow. Resolution and base are stored as shown text,
// the other fields as numbers.
json Timebase::serialize() {
    options->position->serialize();
    for (UnitInput* f : {pu_options->start, pu_options->end, pu_options->res}) f->serialize();
    if (gui.power_user())
        return json{{"pu", true},
                    {"start", pu_options->start->value()},
                    {"end", pu_options->end->value()},
                    {"res", pu_options->res->value()}};
    return json{{"pu", false},
                {"resolution", options->resolution->text().toStdString()},
                {"base", options->base->text().toStdString()},
                {"position", options->position->value()}};
}

// Hides QWidget::setDisabled, which is not virtual: a call through a QWidget pointer would disable
// the whole box instead of these six inputs.
void Timebase::setDisabled(bool flag) {
    for (QWidget* w : std::initializer_list<QWidget*>{options->resolution, options->base, options->position,
                                                      pu_options->res, pu_options->start, pu_options->end})
        w->setDisabled(flag);
}

}  // namespace timebase
}  // namespace zn::gui

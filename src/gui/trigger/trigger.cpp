/*
 * Places the ordinary trigger options beside the power-user ones and widens when the latter show;
 * serialization merges both into one JSON object.
 */
#include "gui/trigger/trigger.h"

#include "gui/components/unit_input.h"
#include "gui/trigger/options.h"
#include "gui/trigger/pu_options.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace zn::gui::trigger {

Trigger::Trigger(QWidget* parent) : QGroupBox("Trigger", parent) {
    setStyleSheet("QGroupBox {font-size: 13px; font-weight: normal}");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    options = new Options(this);
    pu_options = new PUOptions(this);
    layout->addWidget(options);
    layout->addWidget(pu_options);
    // Needs pu_options to exist; sets the initial visibility and width.
    update_pu();
}

void Trigger::update_pu() {
    pu_options->setVisible(gui.power_user());
    setFixedWidth(gui.power_user() ? 360 : 200);
}

json Trigger::serialize() {
    json section = options->serialize();
    pu_options->low->serialize();
    pu_options->high->serialize();
    // Added beside the options' own keys; the numbers come from value(), not from the serialize()
    // results above.
    section["pu"] = json{{"low", pu_options->low->value()}, {"high", pu_options->high->value()}};
    return section;
}

}  // namespace zn::gui::trigger

/*
 * Fills a combo box from the cable catalogue and uses the shown name as the value, so callers look
 * a cable up by that text.
 */
#include "gui/tools/cable_type.h"

#include "core/equipment_chain.h"
#include "gui/global_state.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace zn::gui {

CableType::CableType(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel("Type", this);
    label->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + ";");
    box = new QComboBox(this);
    box->setFixedWidth(130);
    // The length is passed along with the pointer, so the name needs no terminating zero.
    for (const auto& c : CABLE_TYPES) box->addItem(QString::fromUtf8(c.name.data(), c.name.size()));
    box->setCurrentText(QString::fromUtf8(DEFAULT_CABLE.data(), DEFAULT_CABLE.size()));
    layout->addWidget(label);
    layout->addWidget(box);
}

QString CableType::value() const { return box->currentText(); }

bool CableType::set_value(const QString& name) {
    // findText matches the whole name and its case by default, and gives -1 when nothing matches.
    const int index = box->findText(name);
    if (index < 0) return false;
    box->setCurrentIndex(index);
    return true;
}

}  // namespace zn::gui

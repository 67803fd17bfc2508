/*
 * Lays out the fixed-width acquisition box, with the Header at the top and a stretch below it.
 */
#include "gui/acquisition/acquisition.h"

#include "gui/acquisition/header.h"

#include <QVBoxLayout>

namespace zn::gui::acquisition {

Acquisition::Acquisition(QWidget* parent) : QGroupBox("Acquisition", parent) {
    setStyleSheet("QGroupBox {font-size: 13px; font-weight: normal}");
    setFixedWidth(196);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    header = new Header(this);
    layout->addWidget(header);
    layout->addStretch();
}

json Acquisition::serialize() {
    // There is no state to save; the call reapplies the current highlight color.
    header->restyle();
    return json::object();
}

}  // namespace zn::gui::acquisition

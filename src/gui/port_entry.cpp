/*
 * Builds a list row of two labels from a device entry, the name in bold above a line saying where
 * the device is.
 */
#include "gui/port_entry.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zn::gui {

PortEntry::PortEntry(const DeviceEntry& entry, QWidget* parent) : QWidget(parent), _entry(entry) {
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QString::fromStdString(entry.name), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* detail = new QLabel(detail_text(entry), this);
    detail->setStyleSheet("color: #b0b0c0;");
    layout->addWidget(name);
    layout->addWidget(detail);
}

QString PortEntry::detail_text(const DeviceEntry& entry) {
    // An entry without a port is shown as the emulated device; with a port but no serial, nothing
    // follows the "#".
    if (!entry.port) return QString::fromUtf8("Emulated Zentrel\u2122 7410");
    return QString::fromStdString(*entry.port + " (Serial #" + entry.serial.value_or("") + ")");
}

}  // namespace zn::gui

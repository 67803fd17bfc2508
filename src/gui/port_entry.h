#pragma once
// One row of the device selection list: name, and where the device is.

#include "app/device_scanner.h"
#include "gui/app_names.h"

#include <QWidget>

namespace zn::gui {

class PortEntry : public QWidget {
    Q_OBJECT
public:
    PortEntry(const DeviceEntry& entry, QWidget* parent = nullptr);
    const DeviceEntry& entry() const { return _entry; }
    const std::optional<std::string>& port() const { return _entry.port; }
    const std::string& name() const { return _entry.name; }
    // The second line: "{port} (Serial #{serial})" or "Emulated Zentrel™ 7410".
    static QString detail_text(const DeviceEntry& entry);

private:
    DeviceEntry _entry;
};

}  // namespace zn::gui

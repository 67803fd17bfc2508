#pragma once
// The device selection dialog shown at start: the attached instruments and
// demo mode, refreshed every 300 ms.

#include "app/device_scanner.h"
#include "gui/app_names.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QDialogButtonBox;

namespace zn::gui {

class PortSelection : public QDialog {
    Q_OBJECT
public:
    // What happens on acceptance: start_main in the program.
    using Start = std::function<void(const std::optional<std::string>& port, int channels)>;
    PortSelection(std::unique_ptr<DeviceScanner> scanner, Start start, QWidget* parent = nullptr);

    std::vector<DeviceEntry> ports() { return _scanner->ports(); }
    void update_list();
    void handle_accept();
    void handle_debug();

    QListWidget* list() const { return _list; }
    QDialogButtonBox* buttons() const { return _buttons; }
    DeviceScanner& scanner() { return *_scanner; }

private:
    std::unique_ptr<DeviceScanner> _scanner;
    Start _start;
    QLabel* _help;
    QListWidget* _list;
    QDialogButtonBox* _buttons;
    QTimer _timer;
    std::optional<std::vector<DeviceEntry>> _last;
    bool _accepted = false;
};

}  // namespace zn::gui

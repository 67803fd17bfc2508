#pragma once
// The instrument's picture, model, firmware revision and serial number.

#include <QDialog>

class QLabel;

namespace zn::gui {

class DeviceInfo : public QDialog {
    Q_OBJECT
public:
    explicit DeviceInfo(QWidget* parent = nullptr);

    QLabel *picture, *model, *revision, *serial;
};

// "Serial #0042": at least four digits.
QString serial_text(long long serial);

}  // namespace zn::gui

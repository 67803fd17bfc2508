#pragma once
// Which screen edge a power-user zoom keeps fixed, and the axis information.

#include <QWidget>

class QComboBox;
class QLabel;

namespace zn::gui::timebase {

class PUInfo : public QWidget {
    Q_OBJECT
public:
    explicit PUInfo(QWidget* parent = nullptr);
    QComboBox* zoom_fix;
    QLabel* info;
};

}  // namespace zn::gui::timebase

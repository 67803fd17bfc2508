#pragma once
// Which screen edge a power-user zoom keeps fixed, and the axis information,
// a view of the timebase model.

#include <QWidget>
#include "gui/app_names.h"

class QComboBox;
class QLabel;

namespace zn::app {
struct TimebaseState;
}  // namespace zn::app

namespace zn::gui {

namespace timebase {

class PUInfo : public QWidget {
    Q_OBJECT
public:
    explicit PUInfo(QWidget* parent = nullptr);
    ~PUInfo() override;
    QComboBox* zoom_fix;
    QLabel* info;

private:
    void show_state(const TimebaseState& state);
    int _subscription = -1;
};

}  // namespace timebase
}  // namespace zn::gui

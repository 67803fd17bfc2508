#pragma once
// Which screen edge a power-user zoom keeps fixed, and the axis information,
// a view of the timebase model.

#include <QWidget>

class QComboBox;
class QLabel;

namespace zn::gui {

struct TimebaseState;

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

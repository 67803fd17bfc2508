#pragma once
// The timebase's power-user face: first and last sampled time and the step,
// edited into the timebase model.

#include <QWidget>
#include "gui/app_names.h"

namespace zn::app {
struct TimebaseState;
}  // namespace zn::app

namespace zn::gui {

class UnitInput;

namespace timebase {

class PUOptions : public QWidget {
    Q_OBJECT
public:
    explicit PUOptions(QWidget* parent = nullptr);
    ~PUOptions() override;

    UnitInput* start = nullptr;
    UnitInput* end = nullptr;
    UnitInput* res = nullptr;

private:
    void show_state(const TimebaseState& state);
    void edited();
    int _subscription = -1;
};

}  // namespace timebase
}  // namespace zn::gui

#pragma once
// The timebase's normal face: position, base (time per division) and
// resolution (points per division), edited into the timebase model.

#include <QWidget>
#include "gui/app_names.h"

namespace zn::app {
struct TimebaseState;
}  // namespace zn::app

namespace zn::gui {

class CaptionedCombo;
class UnitInput;

namespace timebase {

class Options : public QWidget {
    Q_OBJECT
public:
    explicit Options(QWidget* parent = nullptr);
    ~Options() override;

    CaptionedCombo* resolution = nullptr;
    CaptionedCombo* base = nullptr;
    UnitInput* position = nullptr;

private:
    void show_state(const TimebaseState& state);
    int _subscription = -1;
};

}  // namespace timebase
}  // namespace zn::gui

#pragma once
// The timebase's power-user face: first and last sampled time and the step.

#include <QWidget>

#include <functional>

namespace zn::gui {

class UnitInput;

namespace timebase {

class PUOptions : public QWidget {
    Q_OBJECT
public:
    // `show_info` receives the information line's text.
    explicit PUOptions(std::function<void(const QString&)> show_info, QWidget* parent = nullptr);
    // Rebuilds the power-user axis from the three fields.
    void update();

    UnitInput* start = nullptr;
    UnitInput* end = nullptr;
    UnitInput* res = nullptr;

private:
    std::function<void(const QString&)> _show_info;
};

}  // namespace timebase
}  // namespace zn::gui

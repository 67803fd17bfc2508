#pragma once
// The timebase's normal face: position, base (time per division) and
// resolution (points per division).

#include <QWidget>

namespace zn::gui {

class CaptionedCombo;
class UnitInput;

namespace timebase {

class Options : public QWidget {
    Q_OBJECT
public:
    explicit Options(QWidget* parent = nullptr);
    void set_hpos(double seconds);
    // Rebuilds the axis with 12 x resolution points.
    void update();

    CaptionedCombo* resolution = nullptr;
    CaptionedCombo* base = nullptr;
    UnitInput* position = nullptr;
};

}  // namespace timebase
}  // namespace zn::gui

#pragma once
// Graticule and sweep line.

namespace zn::gui {

class Screen;

class Axis {
public:
    explicit Axis(Screen& screen) : _screen(screen) {}
    void paintGL();

private:
    Screen& _screen;
};

}  // namespace zn::gui

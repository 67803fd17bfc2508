/*
 * Draws the sweep line and then the graticule with one shared program.
 */
#include "gui/screen/axis.h"

#include "gui/screen/screen.h"

namespace zn::gui {

void Axis::paintGL() {
    _screen.program(Prog::axis).bind();
    _screen.draw(GL_LINES, vbo::SWEEP, 2);
    _screen.draw(GL_LINES, vbo::GRID, 52);
}

}  // namespace zn::gui

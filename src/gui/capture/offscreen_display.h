#pragma once
// The display of what the engine holds, rendered without showing a window:
// the same OpenGL widget the main window uses, on a surface that is never
// mapped, read back as an image.

#include <QImage>
#include <QSize>

#include <string>

namespace zn::gui {

// Whether an OpenGL 3.3 core context can be made current here; why not
// otherwise. Needs a QApplication.
bool opengl_available(std::string& error);

// Empty when OpenGL 3.3 is not available here; `error` then says why.
// Needs a QApplication.
QImage render_display(QSize size, std::string& error);

}  // namespace zn::gui

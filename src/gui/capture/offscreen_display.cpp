/*
 * Draws the engine's data into an image through a Screen widget that never appears.
 * render_display() first asks opengl_available(), which tries a throwaway context on an offscreen
 * surface, and then publishes its local widget as gui.screen while it repaints. Failures come back
 * as text in error, with false or a null image.
 */
#include "gui/capture/offscreen_display.h"

#include "gui/global_state.h"
#include "gui/screen/screen.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace zn::gui {

bool opengl_available(std::string& error) {
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create()) {
        error = "no OpenGL context can be created on this system (is a display or Mesa available?)";
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        error = "no OpenGL surface can be made current on this system";
        return false;
    }
    const auto [major, minor] = context.format().version();
    context.doneCurrent();
    // The minor number counts only when major is 3: 3.2 is refused, 3.3 and 4.0 pass.
    if (major < 3 || (major == 3 && minor < 3)) {
        error = "OpenGL 3.3 is needed, the driver offers " + std::to_string(major) + "." + std::to_string(minor);
        return false;
    }
    return true;
}

QImage render_display(QSize size, std::string& error) {
    if (!opengl_available(error)) return {};
    Screen screen;
    screen.setAttribute(Qt::WA_DontShowOnScreen);
    // A larger minimum size would override the size asked for.
    screen.setMinimumSize(1, 1);
    screen.resize(size);
    screen.show();
    gui.screen = &screen;
    if (gui.api) gui.api->_full_update = true;
    // The first frames compile the shaders and upload every column; the
    // histogram strip follows a few repaints behind.
    QImage image;
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        screen.mark_changed();
        image = screen.grabFramebuffer();
    }
    // The widget is a local, so the global pointer must be cleared before it is destroyed.
    gui.screen = nullptr;
    if (image.isNull()) error = "the display could not be rendered (OpenGL reported an error)";
    return image;
}

}  // namespace zn::gui

// Every shader file compiles with the GL driver the program runs on (Mesa here).
#include "gui/screen/util.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include "core/log.h"

#include <gtest/gtest.h>

namespace zn::gui {
namespace {

TEST(Shaders, EveryFileCompilesInACoreContext) {
    LogCapture log;
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // An offscreen surface lets the context become current without showing a window.
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    const QStringList files = QDir("gl").entryList({"*.vert", "*.frag"}, QDir::Files);
    // The folder is relative to the working directory. From a wrong one the list would be empty
    // and the loop would pass without compiling anything.
    EXPECT_GE(files.size(), 10);
    log.take();
    for (const QString& f : files) EXPECT_NO_THROW(load_shader(f)) << f.toStdString();
    log.take();
    // A missing file must throw too, or the loop's no-throw checks would mean little.
    EXPECT_THROW(load_shader("missing.frag"), std::runtime_error);
    context.doneCurrent();
}

}  // namespace
}  // namespace zn::gui

#include <QApplication>
#include <QMainWindow>
#include <QSurfaceFormat>

#include <cstdio>
#include <filesystem>

#include "backend/sampler.h"
#include "core/paths.h"

int main(int argc, char** argv) {
    // A sampler process runs this same executable: recognise it before anything else.
    if (auto code = zn::backend::sampler_entry(argc, argv)) return *code;

    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    std::filesystem::current_path(zn::data_directory(ec ? std::filesystem::path(argv[0]) : exe));

    std::puts("Initializing OpenGL settings...");
    QApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);

    std::puts("Starting application...");
    std::fflush(stdout);
    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    (void)argc;
    QApplication app(qargc, qargv);
    app.setWindowIcon(QIcon("icons/logo.png"));

    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8("Zentrel\u2122 v2.6.11 \u2013 Orvane Instruments"));
    window.setMinimumSize(900, 800);
    window.resize(1100, 800);
    window.show();
    std::puts("Executing...");
    std::fflush(stdout);
    return app.exec();
}

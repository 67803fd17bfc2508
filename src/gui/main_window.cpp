#include "gui/main_window.h"

#include "app/settings_document.h"
#include "gui/content.h"
#include "gui/global_state.h"
#include "gui/menubar.h"
#include "gui/settings_location.h"
#include "gui/top_content.h"

#include <QApplication>
#include <QCloseEvent>
#include <QErrorMessage>
#include <QFile>
#include <QTextDocument>
#include <QTimer>

#include <iostream>

namespace zn::gui {

Main::Main(std::optional<std::string> port, QWidget* parent) : QMainWindow(parent), _port(std::move(port)) {
    setWindowTitle(QString::fromUtf8("Zentrel\u2122 v") + GUIGlobalState::VERSION +
                   QString::fromUtf8(" \u2013 Orvane Instruments"));
    _menubar = new MenuBar(this);
    setMenuBar(_menubar);
    _content = new TopContent(this);
    setCentralWidget(_content);
    // Every region at once, now that all are built: no constructor may rely
    // on another region, and nobody after this needs to check for one.
    gui.publish(this, _content->topbar(), _content->bottombar(), _content->content()->sidebar(),
                _content->content()->screen());
    QTimer::singleShot(500, this, [this] { _load_settings(); });
}

void Main::_load_settings() {
    const QString path = default_settings_path();
    if (!QFile::exists(path)) return;
    json settings;
    try {
        settings = read_settings_file(path.toStdString(), "default.json");
    } catch (const std::exception&) {
        QErrorMessage dialog(this);
        dialog.setModal(true);
        // The dialog reads rich text: keep the line break as one.
        dialog.showMessage(Qt::convertFromPlainText("Could not parse default.json!\nFile may be corrupted."));
        dialog.exec();
        return;
    }
    try {
        _menubar->_load_settings_raw(settings);
    } catch (const std::exception& e) {
        // Checked before anything was applied: the program stays as it started.
        std::cerr << "default.json not applied: " << e.what() << std::endl;
        QErrorMessage dialog(this);
        dialog.setModal(true);
        dialog.showMessage(Qt::convertFromPlainText(QString("default.json was not applied:\n") + e.what()));
        dialog.exec();
    }
}

void Main::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the main window ends the program: every other window goes too.
    QTimer::singleShot(0, qApp, [] { QApplication::closeAllWindows(); });
}

}  // namespace zn::gui

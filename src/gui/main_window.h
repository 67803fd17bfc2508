#pragma once
// The main window: menu bar, and top bar / display with sidebar / bottom bar.

#include <QMainWindow>

#include <optional>
#include <string>

namespace zn::gui {

class MenuBar;
class TopContent;

class Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Main(std::optional<std::string> port, QWidget* parent = nullptr);
    // Applies "default.json" from the working directory, if there is one.
    void _load_settings();
    MenuBar* menubar() const { return _menubar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::optional<std::string> _port;
    MenuBar* _menubar;
    TopContent* _content;
};

}  // namespace zn::gui

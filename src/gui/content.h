#pragma once
// Display on the left, channel sidebar on the right.

#include <QWidget>

namespace zn::gui {

class Screen;
class Sidebar;

class Content : public QWidget {
    Q_OBJECT
public:
    explicit Content(QWidget* parent = nullptr);
    Sidebar* sidebar() const { return _sidebar; }
    Screen* screen() const { return _screen; }

private:
    Sidebar* _sidebar;
    Screen* _screen;
};

}  // namespace zn::gui

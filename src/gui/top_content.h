#pragma once
// The main window's central widget: top bar, display with sidebar, bottom bar.

#include <QWidget>

namespace zn::gui {

class Bottombar;
class Content;
class Topbar;

class TopContent : public QWidget {
    Q_OBJECT
public:
    explicit TopContent(QWidget* parent = nullptr);
    Topbar* topbar() const { return _topbar; }
    Bottombar* bottombar() const { return _bottombar; }
    Content* content() const { return _content; }

private:
    Topbar* _topbar;
    Content* _content;
    Bottombar* _bottombar;
};

}  // namespace zn::gui

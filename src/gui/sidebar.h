#pragma once
// The channel list on the right of the display, in a scroll area.

#include <QWidget>

namespace zn::gui {

class SidebarContent;

class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(int instrument_channels, QWidget* parent = nullptr);
    SidebarContent* content;
};

}  // namespace zn::gui

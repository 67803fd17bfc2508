#pragma once
// The bar above the display: acquisition, trigger, timebase and cursor panels.

#include <QWidget>

namespace zn::gui {

class Topbar : public QWidget {
    Q_OBJECT
public:
    explicit Topbar(QWidget* parent = nullptr);
    // Re-applies power-user mode to the timebase, trigger and acquisition
    // panels, in that order.
    void update_pu_panels();
};

}  // namespace zn::gui

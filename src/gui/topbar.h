#pragma once
// The bar above the display: acquisition, trigger, timebase and cursor panels.

#include "gui/global_state.h"

#include <QWidget>

#include <utility>

namespace zn::gui {

namespace acquisition {
class Acquisition;
}
namespace timebase {
class Timebase;
}
namespace trigger {
class Trigger;
}

class Cursors;

class Topbar : public QWidget {
    Q_OBJECT
public:
    explicit Topbar(QWidget* parent = nullptr);
    // Re-applies power-user mode to the timebase, trigger and acquisition
    // panels, in that order.
    void update_pu_panels();
    json serialize();

    acquisition::Acquisition* acq;
    trigger::Trigger* trigger;
    timebase::Timebase* timebase;
    Cursors* cursors;
};

}  // namespace zn::gui

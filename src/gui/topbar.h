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
    // The trigger panel's "CH1 CDF Range" (low, high).
    std::pair<double, double> ch1_cdf_range() const;
    // Multiplies the trigger level (channel 1's probe attenuation changed).
    void scale_trigger_level(double factor);
    json serialize();
    void deserialize(const json& section);

    acquisition::Acquisition* acq;
    trigger::Trigger* trigger;
    timebase::Timebase* timebase;
    Cursors* cursors;
};

}  // namespace zn::gui

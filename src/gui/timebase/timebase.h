#pragma once
// The timebase panel: builds the sampled time axis and publishes the display's
// horizontal frame (hpos, hdiv).

#include "gui/global_state.h"

#include <QGroupBox>

namespace zn::gui {

// Sends the normal-mode axis of N + 1 points around hpos.
void update_timebase(int N = 528);

namespace timebase {

class Options;
class PUInfo;
class PUOptions;

class Timebase : public QGroupBox {
    Q_OBJECT
public:
    explicit Timebase(QWidget* parent = nullptr);
    double position() const;
    void set_position(double seconds);
    void update_pu();
    json serialize();
    void deserialize(const json& section);
    void setDisabled(bool flag);

    Options* options;
    PUOptions* pu_options;
    PUInfo* pu_info;
};

}  // namespace timebase
}  // namespace zn::gui

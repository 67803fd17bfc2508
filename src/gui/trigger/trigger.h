#pragma once
// The trigger panel: edge, level and holdoff, and (power user) the CH1 range.

#include "gui/global_state.h"

#include <QGroupBox>

namespace zn::gui::trigger {

class Options;
class PUOptions;

class Trigger : public QGroupBox {
    Q_OBJECT
public:
    explicit Trigger(QWidget* parent = nullptr);
    void update_pu();
    json serialize();

    Options* options;
    PUOptions* pu_options;
};

}  // namespace zn::gui::trigger

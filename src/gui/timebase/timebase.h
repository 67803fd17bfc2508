#pragma once
// The timebase panel: the normal and power-user faces of the timebase model.

#include "gui/global_state.h"

#include <QGroupBox>

namespace zn::gui {

namespace timebase {

class Options;
class PUInfo;
class PUOptions;

class Timebase : public QGroupBox {
    Q_OBJECT
public:
    explicit Timebase(QWidget* parent = nullptr);
    ~Timebase() override;
    void update_pu();
    json serialize();
    void setDisabled(bool flag);

    Options* options;
    PUOptions* pu_options;
    PUInfo* pu_info;

private:
    int _locked_handle = 0;
};

}  // namespace timebase
}  // namespace zn::gui

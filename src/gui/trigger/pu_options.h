#pragma once
// Power-user "CH1 CDF Range": the voltages over which channel 1 is collected.

#include <QWidget>

namespace zn::gui {

class UnitInput;

namespace trigger {

class PUOptions : public QWidget {
    Q_OBJECT
public:
    explicit PUOptions(QWidget* parent = nullptr);
    void update_cdf_range();
    UnitInput* low = nullptr;
    UnitInput* high = nullptr;
};

}  // namespace trigger
}  // namespace zn::gui

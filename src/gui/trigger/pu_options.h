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
    ~PUOptions() override;
    UnitInput* low = nullptr;
    UnitInput* high = nullptr;

private:
    int _subscription = -1;
};

}  // namespace trigger
}  // namespace zn::gui

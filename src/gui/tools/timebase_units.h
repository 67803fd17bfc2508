#pragma once
// Distance units for the time labels and cursor readouts: the unit, the
// velocity of propagation and whether distances are halved (TDR).

#include "gui/global_state.h"

#include <QDialog>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;

namespace zn::gui {

class UnitInput;

struct TimeUnit {
    const char* symbol;
    const char* name;
    double factor;  // units per second at the speed of light
};

inline constexpr std::array<TimeUnit, 4> units{{
    {"s", "Seconds", 1},
    {"m", "Meters", 299792458},
    {"ft", "Feet", 983571056.4304463},
    {"in", "Inches", 11802852677.165356},
}};

std::optional<QString> vprop_formatter(const QString& current, double value);
std::optional<double> vprop_parser(const QString& text, double base, double multiplier);

class TimebaseUnits : public QDialog {
    Q_OBJECT
public:
    explicit TimebaseUnits(QWidget* parent = nullptr);

    // Stores the dialog's choice as the time transform.
    void _update();
    std::optional<TimeTransform> serialize() const { return gui._time_transform.state(); }
    void deserialize(const TimeTransform& record);

    QComboBox* unit_list;
    UnitInput* vprop;
    QCheckBox* tdr;

private:
    bool _ready = false;
};

}  // namespace zn::gui

#pragma once
// Edge, level and holdoff: a view of the trigger model, which carries every
// change to the instrument.

#include "gui/global_state.h"

#include <QWidget>

namespace zn::gui {

class UnitInput;

namespace trigger {

class Edge;

class Options : public QWidget {
    Q_OBJECT
public:
    explicit Options(QWidget* parent = nullptr);
    ~Options() override;
    json serialize();

    Edge* edge = nullptr;
    UnitInput* level = nullptr;
    UnitInput* holdoff = nullptr;

private:
    // Shows a model change made elsewhere (a drag on the display) in the fields.
    void show(const TriggerState& state);
    int _subscription = 0;
};

}  // namespace trigger
}  // namespace zn::gui

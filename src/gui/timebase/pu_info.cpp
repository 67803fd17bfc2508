/*
 * Shows the model's zoom anchor and axis text, and writes the anchor back when the user picks
 * another. The box's rows stand for ZoomFix values by number in both directions, so the order of
 * the items has to follow the enum.
 */
#include "gui/timebase/pu_info.h"

#include "gui/global_state.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zn::gui::timebase {

PUInfo::PUInfo(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Zoom Fixes:", this));
    zoom_fix = new QComboBox(this);
    zoom_fix->addItems({"Left", "Center", "Right"});
    zoom_fix->setFixedWidth(100);
    gui.setToolTip(zoom_fix, "Which screen edge to keep fixed when zooming timebase.");
    info = new QLabel(this);
    layout->addWidget(zoom_fix);
    layout->addWidget(info);
    // Connected after the items are added: filling an empty box selects its first row and emits
    // this signal, which would overwrite the model's setting with Left.
    connect(zoom_fix, &QComboBox::currentIndexChanged, this,
            [](int index) { gui.timebase.set_zoom_fix(static_cast<ZoomFix>(index)); });
    show_state(gui.timebase.state());
    _subscription = gui.timebase.subscribe([this](const TimebaseState& state) { show_state(state); });
}

PUInfo::~PUInfo() { gui.timebase.unsubscribe(_subscription); }

void PUInfo::show_state(const TimebaseState& state) {
    // Keeps the model's own update from coming back to it as a new choice.
    const QSignalBlocker quiet(zoom_fix);
    zoom_fix->setCurrentIndex(static_cast<int>(state.zoom_fix));
    info->setText(QString::fromStdString(state.pu_info));
}

}  // namespace zn::gui::timebase

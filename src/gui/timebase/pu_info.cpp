#include "gui/timebase/pu_info.h"

#include "gui/global_state.h"

#include <QComboBox>
#include <QLabel>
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
}

}  // namespace zn::gui::timebase

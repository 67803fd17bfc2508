/*
 * Builds the bar's four panels, lays them out left to right, and passes power-user refreshes and
 * serialization on to them. The constructor creates the panels, so their pointers hold before
 * either method can run. Qt's parent ownership deletes them with the bar.
 */
#include "gui/topbar.h"

#include "gui/acquisition/acquisition.h"
#include "gui/acquisition/header.h"
#include "gui/cursors/cursors.h"
#include "gui/timebase/timebase.h"
#include "gui/trigger/trigger.h"

#include <QHBoxLayout>

namespace zn::gui {

Topbar::Topbar(QWidget* parent) : QWidget(parent) {
    setObjectName("Topbar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setFixedHeight(180);
    auto* layout = new QHBoxLayout(this);
    acq = new acquisition::Acquisition(this);
    trigger = new trigger::Trigger(this);
    timebase = new timebase::Timebase(this);
    cursors = new Cursors(this);
    layout->addWidget(acq);
    layout->addWidget(trigger);
    layout->addWidget(timebase);
    layout->addWidget(cursors);
    // Takes the spare width, so the panels stay packed at the left.
    layout->addStretch();
}

void Topbar::update_pu_panels() {
    timebase->update_pu();
    trigger->update_pu();
    acq->header->update_pu();
}

json Topbar::serialize() {
    return json{{"acq", acq->serialize()},
                {"trigger", trigger->serialize()},
                {"timebase", timebase->serialize()},
                {"cursors", cursors->serialize()}};
}

}  // namespace zn::gui

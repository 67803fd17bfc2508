/*
 * Places the screen and the sidebar side by side without gaps, with the screen taking the spare
 * width.
 */
#include "gui/content.h"

#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"

#include <QHBoxLayout>

namespace zn::gui {

Content::Content(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without an instrument the sidebar is built for four channels.
    _sidebar = new Sidebar(gui.api ? gui.api->CHANNELS : 4, this);
    _screen = new Screen(this);
    layout->addWidget(_screen, 1);
    layout->addWidget(_sidebar);
}

}  // namespace zn::gui

/*
 * Builds a single row with the hint at the left and the checkbox pushed to the right edge, both in
 * the highlight color.
 */
#include "gui/cursors/enable.h"

#include "gui/global_state.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace zn::gui {

Enable::Enable(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    notice = new QLabel("Right click to place cursor 1.", this);
    show = new QCheckBox("Show/Hide", this);
    // Cursors copies this state into the cursor model when it is built, so the lines start out
    // shown.
    show->setChecked(true);
    const QString style = "color: #" + QString::fromStdString(gui.highlight_color()) + "; font-size: 13px";
    notice->setStyleSheet(style);
    show->setStyleSheet(style);
    layout->addWidget(notice);
    layout->addStretch();
    layout->addWidget(show);
}

}  // namespace zn::gui

/*
 * Wraps content in a scroll area that fills holder. The holder must not have a layout yet, and the
 * scroll area takes ownership of content.
 */
#include "gui/components/scroll_holder.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zn::gui {

QScrollArea* hold_in_scroll_area(QWidget* holder, QWidget* content) {
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(holder);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    return scroll;
}

}  // namespace zn::gui

#include "gui/top_content.h"

#include "gui/bottombar.h"
#include "gui/content.h"
#include "gui/topbar.h"

#include <QVBoxLayout>

namespace zn::gui {

TopContent::TopContent(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _topbar = new Topbar(this);
    _content = new Content(this);
    _bottombar = new Bottombar(this);
    layout->addWidget(_topbar);
    layout->addWidget(_content, 1);
    layout->addWidget(_bottombar);
}

}  // namespace zn::gui

/*
 * Pairs a drop-down with a vector of values, joined only by position. The list is filled from
 * _entries in order, so row i of the box belongs to _entries[i]. Changes by the user and by
 * select() or set_index() reach the owner through the same signal.
 */
#include "gui/components/captioned_combo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace zn::gui {

CaptionedCombo::CaptionedCombo(const QString& caption, Entries entries, int default_index, int width,
                               std::function<void()> on_change, QWidget* parent)
    : QWidget(parent), _entries(std::move(entries)) {
    // Caption left of the list, like the horizontal entry fields beside it.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    label = new QLabel(caption, this);
    box = new QComboBox(this);
    box->setFixedWidth(width);
    for (const auto& [text, v] : _entries) box->addItem(text);
    // Set before the connection below, so choosing the default does not call on_change.
    box->setCurrentIndex(default_index);
    layout->addWidget(label);
    layout->addWidget(box);
    if (on_change) connect(box, &QComboBox::currentIndexChanged, this, [f = std::move(on_change)] { f(); });
}

// With no current row the index is -1 and the result is 0.0, the same as for an entry whose value
// is 0.
double CaptionedCombo::value() const {
    const int i = box->currentIndex();
    return i >= 0 ? _entries[static_cast<std::size_t>(i)].second : 0.0;
}

QString CaptionedCombo::text() const { return box->currentText(); }

// The match is exact and case-sensitive. Choosing the entry already current returns true without
// calling on_change.
bool CaptionedCombo::select(const QString& text) {
    const int i = box->findText(text);
    if (i < 0) return false;
    box->setCurrentIndex(i);
    return true;
}

int CaptionedCombo::index() const { return box->currentIndex(); }
void CaptionedCombo::set_index(int index) { box->setCurrentIndex(index); }

}  // namespace zn::gui

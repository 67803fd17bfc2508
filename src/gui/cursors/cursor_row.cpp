/*
 * Lays out one line of captioned time and voltage readouts. The time is formatted here through
 * gui, while the voltage arrives with its text already made.
 */
#include "gui/cursors/cursor_row.h"

#include "gui/global_state.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zn::gui {

CursorRow::CursorRow(const QString& fmt, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // "{}1:" becomes "X1:" here and "Y1:" below.
    x_caption = new QLabel(QString(fmt).replace("{}", "X"), this);
    y_caption = new QLabel(QString(fmt).replace("{}", "Y"), this);
    x_value = new QLabel(this);
    y_value = new QLabel(this);
    // Fixed widths keep the row from shifting as the readouts change length.
    x_value->setFixedWidth(100);
    y_value->setFixedWidth(100);
    layout->addWidget(x_caption);
    layout->addWidget(x_value);
    layout->addStretch();
    layout->addWidget(y_caption);
    layout->addWidget(y_value);
}

void CursorRow::set_x(std::optional<double> seconds) {
    if (!seconds) {
        // Clearing a label relays it out and repaints it even when empty: the
        // panel refreshes ten times a second.
        if (!x_value->text().isEmpty()) x_value->clear();
        return;
    }
    // Clearing the label leaves this number alone, so x() still returns the last time set, or 0 if
    // there was none.
    _x_value = *seconds;
    x_value->setText(gui._format_time(*seconds));
}

void CursorRow::set_y(std::optional<double> volts, const QString& text) {
    if (!volts) {
        if (!y_value->text().isEmpty()) y_value->clear();
        return;
    }
    _y_value = *volts;
    y_value->setText(text);
}

}  // namespace zn::gui

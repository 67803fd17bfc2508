/*
 * Shows the min/max colour as a small swatch and lets the user change it in a modal chooser.
 * set_rgb stores and displays a colour silently, while choose also reports it through on_change,
 * so callers can set a colour without triggering their own handler.
 */
#include "gui/channel/color.h"

#include "core/log.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zn::gui {

Color::Color(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 12, 10);
    layout->addWidget(new QLabel("Min/Max Color:", this));
    swatch = new QPushButton(this);
    layout->addWidget(swatch);
    layout->addStretch();
    connect(swatch, &QPushButton::clicked, this, [this] { choose(); });
    set_rgb(rgb);
}

// Two hex digits per component: 255, 0, 0 becomes #ff0000.
QString Color::hex_color() const { return QString::asprintf("#%02x%02x%02x", rgb[0], rgb[1], rgb[2]); }

void Color::set_rgb(std::array<int, 3> value) {
    rgb = value;
    swatch->setStyleSheet("max-width: 20px; max-height: 20px; background-color: " + hex_color());
}

void Color::choose() {
    const QColor c = QColorDialog::getColor(QColor(rgb[0], rgb[1], rgb[2]), this);
    // Cancelling leaves the colour untouched and notifies nobody.
    if (!c.isValid()) return;  // cancelled
    set_rgb({c.red(), c.green(), c.blue()});
    if (on_change) on_change(rgb);
    log_line("(" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) + ")");
}

}  // namespace zn::gui

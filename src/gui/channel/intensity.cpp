/*
 * Wraps a captioned horizontal slider, and leaves it public so that its owner can connect to it or
 * block its signals.
 */
#include "gui/channel/intensity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace zn::gui {

Intensity::Intensity(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel("Brightness", this));
    slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(-100, 150);
    slider->setValue(0);
    slider->setMinimumWidth(90);
    layout->addWidget(slider);
}

int Intensity::value() const { return slider->value(); }
// A changed value emits valueChanged; one outside the range is clamped to it.
void Intensity::set_value(int v) { slider->setValue(v); }

}  // namespace zn::gui

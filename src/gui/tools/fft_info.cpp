/*
 * Builds a row of small widgets, each a value label stacked over a name label. The values start as
 * a dash and nothing here computes them: FFTScreen writes them through set() as it renders, and it
 * also rewrites the noise entry's name to suit the chosen unit.
 */
#include "gui/tools/fft_info.h"

#include "gui/global_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zn::gui {

InfoEntry::InfoEntry(const QString& name_text, const QString& tooltip, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    value = new QLabel("—", this);
    name = new QLabel(name_text, this);
    // The highlight colour is read once, when the entry is built.
    name->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + "; font-size: 14px;");
    column->addWidget(value);
    column->addWidget(name);
    gui.setToolTip(this, tooltip);
}

void InfoEntry::set(const QString& text) { value->setText(text); }

FFTInfo::FFTInfo(QWidget* parent) : QWidget(parent) {
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    points = new InfoEntry("Points", "Number of input points for FFT.", this);
    bins = new InfoEntry("Bins", "Number of output bins in FFT.", this);
    rbw = new InfoEntry("Resolution Bandwidth", "Size of each FFT bin.", this);
    noise = new InfoEntry("Noise Floor", "Estimated noise floor of signal (from FFT).", this);
    thd = new InfoEntry("THD", "Total harmonic distortion of signal.", this);
    for (QWidget* w : std::initializer_list<QWidget*>{points, bins, rbw, noise, thd}) row->addWidget(w);
}

}  // namespace zn::gui

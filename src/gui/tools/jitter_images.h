#pragma once
// The Jitter Analysis window's two plots, as images for the window and for
// saving: the first crossing's time histogram with the fitted dual-Dirac
// tails (probability density on a log scale, relative to its peak), and the
// bathtub across the unit interval (BER on a log scale) with the eye's
// opening at the chosen BER.

#include "gui/measurements/history_images.h"
#include "measurements/jitter_decomposition.h"

#include <QImage>

namespace zn::gui {

QImage crossing_image(const jitter::JitterResult& j, const PlotStyle& style, int w, int h);
QImage bathtub_image(const jitter::JitterResult& j, double ber, const PlotStyle& style, int w, int h);

}  // namespace zn::gui

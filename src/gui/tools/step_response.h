#pragma once
// The de-embedding dialog's preview: the step response of the chosen system
// (a 7.6 GHz Gaussian band followed by the S21), its rise times and a plot.

#include "core/real_dft.h"
#include "core/s21.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QLabel;

namespace zn::gui {

class StepResponse : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 380, HEIGHT = 240;

    // `color`: the channel's colour, for the curve and the level labels.
    StepResponse(QColor color, QWidget* parent = nullptr);

    // Recomputes and redraws for an S21, or for the band alone (hides
    // QWidget::update, which nothing here needs).
    void update(const S21Table* s21);

    QLabel* rise_time;
    QLabel* image;

private:
    QColor _color;
    RealDft _dft;
};

// The plot of a response over -1 to 2 ns with its grid and labels.
QImage step_response_image(const std::vector<double>& t_ns, const std::vector<double>& r, QColor color, bool light);

}  // namespace zn::gui

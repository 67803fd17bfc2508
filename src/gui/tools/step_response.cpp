#include "gui/tools/step_response.h"

#include "core/deembed.h"
#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/image_export.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

// Plot area of the image, in pixels.
constexpr int LEFT = 60, RIGHT = 360, TOP = 10, BOTTOM = 210;
constexpr int SAMPLES = 256;

void draw_grid(QPainter& p) {
    for (int i = 0; i <= 3; ++i) {
        p.setPen(QPen(QColor(128, 128, 128), i == 0 ? 2 : 1));
        // Runs 6 pixels past BOTTOM, which leaves a tick above each time label; the level lines
        // likewise start 6 pixels left of LEFT.
        p.drawLine(LEFT + 100 * i, TOP, LEFT + 100 * i, 216);
    }
    for (int i = 0; i <= 2; ++i) {
        p.setPen(QPen(QColor(128, 128, 128), i == 0 ? 2 : 1));
        p.drawLine(54, BOTTOM - 100 * i, RIGHT, BOTTOM - 100 * i);
    }
}

// The top of the level axis: the largest sample rounded to a tenth, or the
// sample itself when the response is tiny.
double level_top(double largest) {
    // Adding 0.3 before rounding leans upwards: 1.04 gives 10.7, then 11, so 1.1, while 1.01 gives
    // 10.3 or so after the sum's rounding to 10 and stays at 1.0, letting the curve pass the top
    // by a little. A sample of 0.01 would round to 0, hence the separate case for tiny ones.
    const double top = largest > 0.05 ? round_half_even(10 * largest + 0.3) / 10 : largest;
    // The caller divides by this, so a top of zero or below becomes 1.
    return top > 0 ? top : 1;
}

void draw_labels(QPainter& p, double ymax, QColor color, bool light) {
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(light ? QColor(10, 10, 20) : QColor(240, 240, 240));
    for (int i = 0; i <= 3; ++i) {
        const QRect box(LEFT + 100 * i - 30, 218, 60, 16);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, QString::number(i - 1) + "ns");
    }
    p.setPen(color);
    const double levels[] = {ymax * 100, ymax * 50, 0};
    for (int i = 0; i < 3; ++i) {
        const int y = TOP + 100 * i;
        const QRect box(0, y - 8, 48, 16);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(fixed_text(levels[i], 0)) + "%");
    }
}

}  // namespace

QImage step_response_image(const std::vector<double>& t_ns, const std::vector<double>& r, QColor color, bool light) {
    QImage img(StepResponse::WIDTH, StepResponse::HEIGHT, QImage::Format_RGB32);
    img.fill(light ? QColor(242, 242, 255) : QColor(0, 0, 0));
    QPainter p(&img);
    draw_grid(p);  // on whole pixels
    p.setRenderHint(QPainter::Antialiasing);

    std::vector<double> at(SAMPLES), samples(SAMPLES);
    for (int i = 0; i < SAMPLES; ++i) at[static_cast<std::size_t>(i)] = -1 + 3.0 * i / (SAMPLES - 1);
    interp_sorted(at, t_ns, r, samples);
    const double ymax = level_top(*std::max_element(samples.begin(), samples.end()));
    QPolygonF curve;
    for (int i = 0; i < SAMPLES; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A point at 0 ns lands on x = 160; a sample equal to ymax lands on y = 10 and one of 0 on
        // y = 210.
        curve << QPointF(LEFT + 100 * (at[k] + 1), BOTTOM - 200 * samples[k] / ymax);
    }
    p.setPen(QPen(color, 2));
    p.drawPolyline(curve);
    draw_labels(p, ymax, color, light);
    return img;
}

StepResponse::StepResponse(QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("System Response:", this);
    title->setStyleSheet("font-weight: bold;");
    rise_time = new QLabel(this);
    rise_time->setStyleSheet("color: #" + QString::fromStdString(gui.highlight_color()) + ";");
    image = new QLabel(this);
    image->setFixedSize(WIDTH, HEIGHT);
    add_save_image_action(
        image, [this] { return image->pixmap().toImage(); }, "step-response.png");
    layout->addWidget(title);
    layout->addWidget(rise_time);
    layout->addWidget(image);
}

void StepResponse::update(const S21Table* s21) {
    const StepCurve response = step_response(s21, _dft);
    rise_time->setText(QString::fromStdString(rise_time_text(response)));
    image->setPixmap(QPixmap::fromImage(step_response_image(response.t_ns, response.r, _color, gui.light_mode())));
}

}  // namespace zn::gui

#pragma once
// "Brightness": the density display's overall intensity, -100 to 150.

#include <QWidget>

class QSlider;

namespace zn::gui {

class Intensity : public QWidget {
    Q_OBJECT
public:
    explicit Intensity(QWidget* parent = nullptr);
    int value() const;
    void set_value(int v);
    QSlider* slider;
};

}  // namespace zn::gui

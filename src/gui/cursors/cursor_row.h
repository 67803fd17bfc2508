#pragma once
// One readout row of the cursor panel: an X (time) and a Y (voltage) value.

#include <QWidget>

#include <optional>

class QLabel;

namespace zn::gui {

class CursorRow : public QWidget {
    Q_OBJECT
public:
    // `fmt` holds "{}", replaced by "X" and "Y" for the two captions.
    explicit CursorRow(const QString& fmt, QWidget* parent = nullptr);
    void set_x(std::optional<double> seconds);
    // The voltage and its text in the focused channel's unit.
    void set_y(std::optional<double> volts, const QString& text);
    double x() const { return _x_value; }
    double y() const { return _y_value; }

    QLabel* x_caption;
    QLabel* x_value;
    QLabel* y_caption;
    QLabel* y_value;

private:
    double _x_value = 0, _y_value = 0;
};

}  // namespace zn::gui

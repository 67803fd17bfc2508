#pragma once
// "Min/Max Color:" with a swatch that opens the colour chooser.

#include <QWidget>

#include <array>
#include <functional>

class QPushButton;

namespace zn::gui {

class Color : public QWidget {
    Q_OBJECT
public:
    explicit Color(QWidget* parent = nullptr);
    QString hex_color() const;
    std::array<int, 3> rgb{255, 0, 0};
    QPushButton* swatch;
    // Stores a chosen colour and restyles the swatch.
    void set_rgb(std::array<int, 3> value);
    // Told of a colour the user chose.
    std::function<void(std::array<int, 3>)> on_change;

private:
    void choose();
};

}  // namespace zn::gui

#pragma once
// The bar below the display: the measurement bar in a scroll area.

#include <QWidget>

namespace zn::gui {

class Measurements;

class Bottombar : public QWidget {
    Q_OBJECT
public:
    explicit Bottombar(QWidget* parent = nullptr);
    // Removes every measurement of a channel.
    void remove_all_channel(int index);
    Measurements* measurements;
};

}  // namespace zn::gui

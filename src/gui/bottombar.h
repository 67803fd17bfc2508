#pragma once
// The bar below the display: a scrollable holder for the measurement bar.

#include <QWidget>

namespace zn::gui {

class Bottombar : public QWidget {
    Q_OBJECT
public:
    explicit Bottombar(QWidget* parent = nullptr);
    // Removes every measurement of a channel.
    void remove_all_channel(int index);
    // The measurement bar's place.
    QWidget* measurements;
};

}  // namespace zn::gui

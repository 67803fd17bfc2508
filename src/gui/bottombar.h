#pragma once
// The bar below the display; it holds the measurement bar.

#include <QWidget>

namespace zn::gui {

class Bottombar : public QWidget {
    Q_OBJECT
public:
    explicit Bottombar(QWidget* parent = nullptr);
    // Removes every measurement of a channel (the measurement bar, once present).
    void remove_all_channel(int index);
};

}  // namespace zn::gui

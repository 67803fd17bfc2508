#pragma once
// The acquisition group box of the top bar.

#include "gui/global_state.h"

#include <QGroupBox>

namespace zn::gui::acquisition {

class Header;

class Acquisition : public QGroupBox {
    Q_OBJECT
public:
    explicit Acquisition(QWidget* parent = nullptr);
    json serialize();
    Header* header;
};

}  // namespace zn::gui::acquisition

#pragma once
// The trigger edge drop-down, "Rising" or "Falling", with theme icons.

#include "gui/global_state.h"

#include <QWidget>

class QComboBox;

namespace zn::gui::trigger {

class Edge : public QWidget {
    Q_OBJECT
public:
    explicit Edge(QWidget* parent = nullptr);
    json serialize();
    void apply_icons();
    QComboBox* direction;
};

}  // namespace zn::gui::trigger

#pragma once
// The waveform display.

#include <QWidget>

namespace zn::gui {

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);
    // Asks for the overlay (labels, markers) to be redrawn at the next repaint.
    void request_ui_update() { _update_ui_req = true; }
    bool _update_ui_req = true;
};

}  // namespace zn::gui

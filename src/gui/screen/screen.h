#pragma once
// The waveform display.

#include <QWidget>

namespace zn::gui {

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);
};

}  // namespace zn::gui

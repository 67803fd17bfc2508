#pragma once
// The FFT window's settings row: channel, window function and unit.

#include "app/model/fft_choices.h"
#include "gui/global_state.h"

#include <QWidget>

class QComboBox;

namespace zn::gui {

class ChannelBox;

class FFTSettings : public QWidget {
    Q_OBJECT
public:
    explicit FFTSettings(QWidget* parent = nullptr);
    // What the row shows.
    FFTChoices choices() const;
    void show(const FFTChoices& choices);

    ChannelBox* channel;
    QComboBox* window;
    QComboBox* units;
};

}  // namespace zn::gui

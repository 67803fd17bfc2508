#pragma once
// The FFT window's settings row: channel, window function and unit.

#include "gui/global_state.h"

#include <QWidget>

class QComboBox;

namespace zn::gui {

class ChannelBox;

class FFTSettings : public QWidget {
    Q_OBJECT
public:
    explicit FFTSettings(QWidget* parent = nullptr);
    // {"channel": position in the picker, "window": name, "units": name}.
    json serialize() const;
    // Applies a stored record; unknown names and positions are left as they are.
    void deserialize(const json& record);

    ChannelBox* channel;
    QComboBox* window;
    QComboBox* units;
};

}  // namespace zn::gui

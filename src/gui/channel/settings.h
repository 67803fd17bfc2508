#pragma once
// The always-visible row: offset and scale. Every change sends the channel's
// acquisition and visible windows to the backend.

#include "gui/global_state.h"

#include <QWidget>

namespace zn::gui {

class Channel;
class Scale;
class UnitInput;

class Settings : public QWidget {
    Q_OBJECT
public:
    explicit Settings(Channel& channel, QWidget* parent = nullptr);
    void _update_scale();
    json serialize();
    void deserialize(const json& section);

    Scale* scale = nullptr;
    UnitInput* offset = nullptr;

private:
    Channel& _channel;
};

}  // namespace zn::gui

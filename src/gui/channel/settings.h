#pragma once
// The always-visible row: offset and scale, edited into the channel's model.

#include "app/model/channel_model.h"
#include "gui/app_names.h"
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
    void show_state(const ChannelSettings& state);
    // The reset icons for the current theme.
    void apply_theme();

    Scale* scale = nullptr;
    UnitInput* offset = nullptr;

private:
    Channel& _channel;
};

}  // namespace zn::gui

/*
 * Builds the offset and scale row and ties it to the channel's model in both directions. User
 * edits go through callbacks into the model. Model changes come back through show_state, which
 * uses the silent setters so that a shown value is not written to the model again.
 */
#include "gui/channel/settings.h"

#include "core/log.h"
#include "gui/channel/channel.h"
#include "gui/channel/scale.h"
#include "gui/components/unit_input.h"

#include <QHBoxLayout>

namespace zn::gui {

Settings::Settings(Channel& channel, QWidget* parent) : QWidget(parent), _channel(channel) {
    log_line("[INFO] Initializing channel settings: " + std::to_string(channel.index));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback reads the scale member, which is set only once this constructor returns. It
    // copies the whole state and changes two fields, so the other settings survive and both scale
    // fields arrive in one assign.
    scale = new Scale(
        [this] {
            ChannelSettings next = _channel.model().state();
            next.scale = scale->value();
            next.scale_manual = scale->manual();
            _channel.model().assign(next);
        },
        this);
    gui.setToolTip(scale,
                   "Vertical scale of displayed waveform.\nCan also be set by scrolling while hovering over channel "
                   "marker (left side of graph).");
    UnitInputOptions opt;
    opt.callback = [this](double v) { _channel.model().set_offset(v); };
    opt.tooltip =
        "Vertical shift of displayed waveform.\nCan also be set by dragging channel marker (left side of graph).";
    offset = new UnitInput("Offset", 0, "V", opt, this);
    offset->setMinimumWidth(120);
    // Offset is created second but added first, so it sits on the left.
    layout->addWidget(offset);
    layout->addWidget(scale);
}

void Settings::show_state(const ChannelSettings& state) {
    scale->show_value(state.scale, state.scale_manual);
    offset->show(state.offset);
}

void Settings::apply_theme() {
    // Called for the icon update inside serialize(); the text that the offset field returns is
    // dropped.
    scale->serialize();
    offset->serialize();
}

}  // namespace zn::gui

#pragma once
// Evaluates every math channel's expression over the instrument channels'
// current traces and stores the result as its data. The display calls it as
// it prepares each frame.

#include "app/model/channel_model.h"

#include <optional>
#include <string>

namespace zn::app {

// The instrument channels for expressions: attenuated traces with NaN where
// there is no data, hidden channels included, all on one shared axis.
expr::Inputs expression_inputs();

// One math channel: a number becomes a flat line over the axis, a series
// the channel's data; an error is logged, sets the error flag and keeps the
// last data. Nothing happens while the flag is set.
void update_from_expression(ChannelModel& channel, const expr::Inputs& inputs);

// A math channel takes a new expression, as the window's expression box
// does on an edit, and is tried once on the traces as they are, so an
// expression that cannot be evaluated (a channel the instrument lacks) is
// said now; its running functions then start afresh. Why it is in error,
// or nothing.
std::optional<std::string> define_math(ChannelModel& math, const std::string& text);

// Every math channel; false when there is none.
bool update_math_channels();

}  // namespace zn::app

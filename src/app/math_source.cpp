/*
 * Feeds the instrument traces to the math channels' expressions and stores each result as channel
 * data. The per-frame pass builds one set of inputs and evaluates each math channel against it,
 * while defining a new expression runs the same evaluation once as a trial. Both go through
 * update_from_expression, which returns at once while the error flag is set, so a failed
 * expression is not evaluated again on each pass.
 */
#include "app/math_source.h"

#include "app/session.h"
#include "core/log.h"

namespace zn::app {

expr::Inputs expression_inputs() {
    expr::Inputs in;
    in.axis = std::make_shared<const std::vector<double>>(
        session().api ? session().api->ts.value_or(std::vector<double>{}) : std::vector<double>{});
    // The axis is already set here, so callers can dereference it even when there are no channels.
    if (!session().api || !session().api->cache) return in;
    for (int c = 0; c < session().api->CHANNELS; ++c) in.channels.push_back({in.axis, session().trace(c, true)});
    return in;
}

void update_from_expression(ChannelModel& channel, const expr::Inputs& inputs) {
    MathState& m = channel.expression;
    if (m.error || !m.tree) return;
    try {
        const expr::Value v = expr::evaluate(*m.tree, inputs, m.cache);
        if (const auto* number = std::get_if<double>(&v)) {
            // A flat line needs only its two ends: an axis from 0 to 10 and the number 3 give
            // times {0, 10} and values {3, 3}.
            const auto& axis = *inputs.axis;
            channel.data.times =
                axis.empty() ? std::vector<double>{0, 0} : std::vector<double>{axis.front(), axis.back()};
            channel.data.values = {*number, *number};
        } else {
            const auto& s = std::get<expr::Series>(v);
            channel.data.times = *s.times;
            channel.data.values = s.values;
        }
    } catch (const expr::EvalError& e) {
        log_line(e.what());
        m.fail(e.what());
    }
}

std::optional<std::string> define_math(ChannelModel& math, const std::string& text) {
    math.expression.handle_edit(text);
    if (!math.expression.error) update_from_expression(math, expression_inputs());
    math.expression.clear();
    if (!math.expression.error) return std::nullopt;
    const std::string& why = math.expression.error_text.empty() ? math.expression.failure : math.expression.error_text;
    return why.empty() ? "not an expression" : why;
}

bool update_math_channels() {
    bool any = false;
    std::optional<expr::Inputs> inputs;
    for (const auto& c : session().channels.all()) {
        if (!c->math) continue;
        // Built at the first math channel found, so no traces are fetched when there is none.
        if (!inputs) inputs = expression_inputs();
        update_from_expression(*c, *inputs);
        any = true;
    }
    return any;
}

}  // namespace zn::app

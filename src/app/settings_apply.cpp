/*
 * Writes the channel, timebase and sampling sections of a parsed settings document into the
 * session's models. The functions take only JSON and reach the models through session(), so a
 * missing key or an unknown step text throws and leaves earlier writes in place. The channel pass
 * needs _deser_version set beforehand, because its presence marks the document as versioned.
 */
#include "app/settings_apply.h"

#include "app/model/sampling_limits.h"
#include "core/numeric.h"

#include <stdexcept>

namespace zn::app {

namespace {

double step_value(const std::vector<BaseStep>& steps, const std::string& text, const char* what) {
    for (const BaseStep& s : steps)
        if (s.text == text) return s.ps;
    throw std::runtime_error(std::string("unknown ") + what + " " + text);
}

}  // namespace

void apply_channel_sections(const json& sidebar) {
    const json& list = sidebar.at("channels");
    const bool versioned = session()._deser_version.has_value();
    std::size_t k = 0;
    for (const auto& c : session().channels.all()) {
        // Pseudo channels have no entry in the list, so k moves on only for instrument channels;
        // if the list is shorter, the remaining channels keep their settings.
        if (c->pseudo) continue;
        if (k >= list.size()) break;
        c->assign(c->parse(list[k++], versioned));
        if (c->state().visible) session().set_focused_channel(c->index);
    }
}

void apply_timebase_section(const json& section) {
    session().set_power_user(section.value("pu", false));
    if (session().power_user()) {
        session().timebase.set_power_user_span(section.at("start").get<double>(), section.at("end").get<double>(),
                                               section.at("res").get<double>());
        return;
    }
    // Both texts are looked up before the first setter runs, so an unknown one throws with the
    // points, base and position untouched.
    const double points = step_value(resolution_steps(), section.at("resolution").get<std::string>(), "resolution");
    const double base = step_value(base_steps(), section.at("base").get<std::string>(), "base");
    session().timebase.set_points_per_div(static_cast<int>(points));
    session().timebase.set_base(base);
    session().timebase.set_position(section.at("position").get<double>());
}

void apply_sampling_section(const json& cdf) {
    if (!session().api) return;
    const json& a = cdf.at("auto");
    session().api->_auto_nmin = a.is_boolean() ? a.get<bool>() : a.get<double>() != 0;
    // A number is kept as the check state while a boolean clears it: 2 gives automatic on with
    // state 2, true gives automatic on with no state.
    session()._auto_nmin_check_state =
        a.is_boolean() ? std::nullopt : std::optional<int>(static_cast<int>(round_half_even_ll(a.get<double>())));
    if (session().api->_auto_nmin) {
        session().api->_set_auto_nmin();
        return;
    }
    // The sampling dialog's limits, as when typed.
    const SamplingChoice c =
        clamped_sampling(cdf.at("nmin").get<double>(), cdf.at("nmax").get<double>(), cdf.at("k").get<double>());
    session().api->set_nmin(c.nmin, c.nmax, c.k);
}

}  // namespace zn::app

// The timebase and the trigger, as the top bar edits them.

#include "app/remote/scpi_interpreter.h"
#include "app/session.h"

#include <algorithm>
#include <cmath>

namespace zn::app {

namespace {

using scpi::Error;

// A refused timebase change: locked by tracking, or no usable axis.
void refused(Request& r) {
    // The text belongs to the last refused change, so this must be called right after the setter
    // that returned false.
    const std::string& why = r.s.timebase.refusal();
    r.fail(r.s.timebase.state().locked ? Error::settings_conflict : Error::out_of_range, why);
}

// The normal face's settings mean nothing while the power-user span is in use.
bool normal_face(Request& r) {
    // Guards the setters only. On false the error is already recorded, and the caller just
    // returns.
    if (!r.s.timebase.state().power_user) return true;
    r.fail(Error::settings_conflict, "the timebase is set by its start, end and step (power-user mode)");
    return false;
}

// A value that must be one of a list of steps.
std::optional<double> step_value(Request& r, const std::vector<BaseStep>& steps, double scale, const char* unit,
                                 double fallback, const char* what) {
    // The list need not be sorted, but it must hold at least one step, since both ends are
    // dereferenced.
    const auto [low, high] = std::minmax_element(steps.begin(), steps.end(),
                                                 [](const BaseStep& a, const BaseStep& b) { return a.ps < b.ps; });
    // The client's number is in its own unit and the table in ps, so the limits are divided by the
    // scale: with 1e12, a step of 1000 becomes 1e-9 s. For points per division the scale is 1 and
    // the ps field holds the count itself.
    const std::optional<double> v = r.number(0, unit, {low->ps / scale, high->ps / scale, fallback / scale}, what);
    if (!v) return std::nullopt;
    // The tolerance is relative, because a decimal number of seconds times 1e12 may miss the step
    // by a rounding: at 1000 the gap may be 1e-6. The table's own value is returned, so the model
    // gets the exact step.
    for (const BaseStep& s : steps)
        if (std::abs(s.ps - *v * scale) <= 1e-9 * s.ps) return s.ps;
    std::string list;
    for (const BaseStep& s : steps) list += (list.empty() ? "" : ", ") + std::string(s.text);
    r.fail(Error::out_of_range, std::string(what) + " is one of " + list);
    return std::nullopt;
}

void add_timebase(ScpiInterpreter& in) {
    in.add(
        "TIMebase:POSition",
        [](Request& r) {
            if (!r.params(1, 1) || !normal_face(r)) return;
            // No limits are handed over for the position; the timebase decides, and its refusal is
            // passed on.
            const std::optional<double> v =
                r.number(0, "S", {std::nullopt, std::nullopt, TimebaseState{}.position}, "the position");
            if (v && !r.s.timebase.set_position(*v)) refused(r);
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(scpi::number_text(r.s.timebase.state().hpos));
        });
    in.add(
        "TIMebase:SCALe",
        [](Request& r) {
            if (!r.params(1, 1) || !normal_face(r)) return;
            const std::optional<double> ps =
                step_value(r, base_steps(), 1e12, "S", TimebaseState{}.base_ps, "the time per division");
            if (ps && !r.s.timebase.set_base(*ps)) refused(r);
        },
        [](Request& r) {
            // Picoseconds to seconds: 200 is answered as 2e-10. Queries do not ask normal_face, so
            // they also answer in power-user mode.
            if (r.params(0, 0)) r.respond(scpi::number_text(r.s.timebase.state().hdiv * 1e-12));
        });
    in.add(
        "TIMebase:RESolution",
        [](Request& r) {
            if (!r.params(1, 1) || !normal_face(r)) return;
            const std::optional<double> points =
                step_value(r, resolution_steps(), 1, "", TimebaseState{}.points_per_div, "the points per division");
            // The cast gets the table's entry and not the client's number. With a step of 250, the
            // text 249.9999999 matches it and gives 250, where casting the text's value would give
            // 249.
            if (points && !r.s.timebase.set_points_per_div(static_cast<int>(*points))) refused(r);
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(std::to_string(r.s.timebase.state().points_per_div));
        });
}

void add_trigger(ScpiInterpreter& in) {
    in.add(
        "TRIGger:SLOPe",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            // The position in the list is the edge value itself, 0 for positive and 1 for
            // negative, so the order must stay as the query below reads it.
            if (const std::optional<std::size_t> k = r.choice(0, {"POSitive", "NEGative"}))
                r.s.trigger.set_edge(static_cast<int>(*k));
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(r.s.trigger.state().edge == 0 ? "POS" : "NEG");
        });
    in.add(
        "TRIGger:LEVel",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            if (const auto v = r.number(0, "V", {std::nullopt, std::nullopt, 0.0}, "the trigger level"))
                r.s.trigger.set_level(*v);
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(scpi::number_text(r.s.trigger.state().level));
        });
    in.add(
        "TRIGger:HOLDoff",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            // Limits and fallback come from the model's own constants and default state, so the
            // command follows when they change.
            const NumberRange range{TriggerModel::MIN_HOLDOFF, TriggerModel::MAX_HOLDOFF, TriggerState{}.holdoff};
            if (const auto v = r.number(0, "S", range, "the holdoff")) r.s.trigger.set_holdoff(*v);
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(scpi::number_text(r.s.trigger.state().holdoff));
        });
}

}  // namespace

// The handlers capture nothing: they reach the models through the request, so registering them
// needs no session.
void add_timebase_commands(ScpiInterpreter& in) {
    add_timebase(in);
    add_trigger(in);
}

}  // namespace zn::app

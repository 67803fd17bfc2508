// Automatic measurements and math channels, as the measurement bar and the
// sidebar add them.

#include "app/math_source.h"
#include "app/remote/scpi_interpreter.h"
#include "app/session.h"
#include "measurements/history.h"
#include "measurements/registry.h"

namespace zn::app {

namespace {

using scpi::Error;

// Compares without regard to case and returns a pointer into the MEASUREMENTS table itself. Null
// means the name is unknown, and the caller has to report it.
const meas::Measurement* measurement_named(std::string_view name) {
    for (const meas::Measurement& m : meas::MEASUREMENTS)
        if (scpi::equal_nocase(m.name, name)) return &m;
    return nullptr;
}

// Looks up the entry given by the command's single parameter. On null the error is already in the
// client's queue, so callers simply do nothing.
MeasurementState* entry(Request& r) {
    if (!r.params(1, 1)) return nullptr;
    const std::optional<double> id = r.number(0, "", {}, "the measurement id");
    if (!id) return nullptr;
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined: 3e9 ends in the error below and never reaches the cast.
    MeasurementState* m = *id >= 1 && *id <= 1e9 ? r.s.measurements.find(static_cast<int>(*id)) : nullptr;
    if (!m) r.fail(Error::illegal_parameter, "there is no measurement " + scpi::number_text(*id));
    return m;
}

// An entry whose value is older than the last complete sweep is evaluated
// now: a value read after *OPC? covers the sweep it waited for.
const MeasurementState* current_entry(Request& r) {
    MeasurementState* m = entry(r);
    // m is used again after the tick, so tick_measurements has to leave the entries where they
    // are.
    if (m && m->last_sweep < r.s.sweeps()) r.s.tick_measurements();
    return m;
}

// Takes a name, a source and, for a relative measurement, a reference source. Each check queues
// its error and returns before the session is touched, so a refused command adds nothing.
void add(Request& r) {
    if (!r.params(2, 3)) return;
    const std::string& name = r.param(0).value;
    const meas::Measurement* m = measurement_named(name);
    if (!m) {
        r.fail(Error::illegal_parameter, "\"" + name.substr(0, 40) + "\" is not a measurement");
        return;
    }
    const std::optional<int> channel = r.source(1);
    if (!channel) return;
    std::optional<int> reference;
    // The third parameter is read only when it was sent. If it cannot be read the command ends
    // here, as source has already queued the error.
    if (r.command.params.size() == 3 && !(reference = r.source(2))) return;
    // The mismatch can go either way: a relative measurement with two parameters gives
    // missing_parameter, a plain one with three gives parameter_not_allowed.
    if (m->relative != reference.has_value()) {
        r.fail(m->relative ? Error::missing_parameter : Error::parameter_not_allowed,
               std::string(m->name) + (m->relative ? " needs a reference channel" : " takes no reference channel"));
        return;
    }
    r.s.measurements.add(*channel, std::string(m->name), {}, reference, r.s.sweeps());
}

// The ids in the order the entries were added ("" for none).
std::string listing(const Session& s) {
    std::string out;
    // The comma depends on what is written so far: ids 3 and 5 add "3" and then ",5", giving
    // "3,5".
    for (const auto& e : s.measurements.all()) out += (out.empty() ? "" : ",") + std::to_string(e->id);
    return out;
}

// "<name>",<source>[,<reference>]
std::string definition(const Session& s, const MeasurementState& m) {
    std::string out = scpi::quoted(m.name) + "," + source_name(s, m.channel);
    // Channel 0 measured against channel 1 ends in CHAN1,CHAN2; without a reference the answer
    // stops after CHAN1.
    if (m.rel_ch) out += "," + source_name(s, *m.rel_ch);
    return out;
}

// "count,last,mean,min,max,stdev" of the per-sweep history.
std::string statistics(const MeasurementState& m) {
    std::vector<double> values;
    for (const auto& [when, v] : m.sweep_values) values.push_back(v);
    const std::optional<meas::HistoryStats> st = meas::history_stats(values);
    // With no statistics to give, the reply still has six fields, so a client can split it the
    // same way.
    if (!st) return "0,nan,nan,nan,nan,nan";
    std::string out = std::to_string(st->count);
    for (double v : {st->last, st->mean, st->min, st->max, st->stdev}) out += "," + scpi::number_text(v);
    return out;
}

// The handlers capture nothing: session, client and parameters reach them through the Request, so
// one stored handler serves every client.
void add_measure(ScpiInterpreter& in) {
    in.add("MEASure:ADD", add, {});
    in.add("MEASure:LIST", {}, [](Request& r) {
        if (r.params(0, 0)) r.respond(listing(r.s));
    });
    in.add("MEASure:DEFine", {}, [](Request& r) {
        if (const MeasurementState* m = entry(r)) r.respond(definition(r.s, *m));
    });
    in.add("MEASure:VALue", {}, [](Request& r) {
        // An entry that carries a message answers nan in place of its live_value, and no error is
        // queued.
        if (const MeasurementState* m = current_entry(r))
            r.respond(scpi::number_text(m->message ? NAN : m->live_value));
    });
    in.add("MEASure:STATistics", {}, [](Request& r) {
        if (const MeasurementState* m = current_entry(r)) r.respond(statistics(*m));
    });
    in.add("MEASure:DELete",
           [](Request& r) {
               if (const MeasurementState* m = entry(r)) r.s.measurements.remove(m->id);
           },
           {});
    in.add("MEASure:CLEar",
           [](Request& r) {
               if (r.params(0, 0)) r.s.measurements.clear();
           },
           {});
}

// MATH<n> is the pseudo channel with letter n (MATH1 is "A").
std::optional<int> math_index(Request& r) {
    const long k = r.suffix();
    if (k < 1 || k > N_CH - N_HW_CH) {
        r.fail(Error::header_suffix, "MATH1 to MATH" + std::to_string(N_CH - N_HW_CH));
        return std::nullopt;
    }
    // k counts from 1 and the pseudo channels follow the hardware ones, so MATH1 is index N_HW_CH
    // and the highest suffix, N_CH - N_HW_CH, is index N_CH - 1.
    const int index = static_cast<int>(N_HW_CH - 1 + k);
    const ChannelModel* c = r.s.channels.get(index);
    // Math and reference channels share these indices, so a slot held by a reference is refused.
    // An empty slot passes, and callers must check for a missing channel themselves.
    if (c && !c->math) {
        r.fail(Error::settings_conflict, std::string("channel ") + LABELS[index] + " is a reference channel");
        return std::nullopt;
    }
    return index;
}

void define(Request& r) {
    if (!r.params(1, 1)) return;
    const std::optional<int> index = math_index(r);
    if (!index) return;
    const std::string* text = r.text(0);
    if (!text) return;
    // An existing channel is redefined in place; otherwise one is created first, because
    // define_math needs a ChannelModel to work on. The pointer also tells later whether a refusal
    // has to remove the channel.
    ChannelModel* existing = r.s.channels.get(*index);
    ChannelModel& math = existing ? *existing : r.s.channels.add(*index, true);
    if (const std::optional<std::string> why = define_math(math, *text)) {
        if (!existing) r.s.channels.remove(*index);  // nothing is left of a refused definition
        r.fail(Error::illegal_parameter, *why);
    }
}

void add_math(ScpiInterpreter& in) {
    in.add("MATH#:DEFine", define, [](Request& r) {
        if (!r.params(0, 0)) return;
        const std::optional<int> index = math_index(r);
        if (!index) return;
        const ChannelModel* c = r.s.channels.get(*index);
        r.respond(scpi::quoted(c ? c->expression.prev : ""));
    });
    in.add("MATH#:DELete",
           [](Request& r) {
               if (!r.params(0, 0)) return;
               const std::optional<int> index = math_index(r);
               // Deleting a channel that is not there ends quietly, without an error; a wrong
               // suffix has already been reported by math_index.
               if (!index || !r.s.channels.get(*index)) return;
               // The measurements go first, while the channel still exists, so that none is left
               // referring to a removed index.
               r.s.measurements.remove_channel(*index);
               r.s.channels.remove(*index);
           },
           {});
}

}  // namespace

void add_measurement_commands(ScpiInterpreter& in) {
    add_measure(in);
    add_math(in);
}

}  // namespace zn::app

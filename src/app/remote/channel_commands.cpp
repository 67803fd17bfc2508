// The instrument channels' settings and the references' time shift, as the
// sidebar edits them.

#include "app/remote/scpi_interpreter.h"
#include "app/session.h"
#include "app/tdr_calibration.h"

namespace zn::app {

namespace {

using scpi::Error;

// The channel's model for a command, or nothing with the error said.
ChannelModel* channel(Request& r) {
    // Callers must test the result for null and return without an answer or a change, as the error
    // has been dealt with here.
    const std::optional<int> index = r.instrument_channel();
    return index ? r.s.channels.get(*index) : nullptr;
}

ChannelModel* reference(Request& r) {
    // REF suffixes count from 1 and follow the instrument channels. With eight of those, REF1
    // gives index 8 - 1 + 1 = 8, the first one after them. The range is tested before the cast, so
    // an outsized suffix never reaches get().
    const long k = r.suffix();
    ChannelModel* c = k >= 1 && k <= N_CH - N_HW_CH ? r.s.channels.get(static_cast<int>(N_HW_CH - 1 + k)) : nullptr;
    // Math channels share this index range with the references, so an index that exists can still
    // be refused.
    if (!c || c->math) {
        r.fail(Error::header_suffix, "REF" + std::to_string(k) + " is not a reference channel");
        return nullptr;
    }
    return c;
}

using Lookup = ChannelModel* (*)(Request&);

// A numeric channel setting: its reader, range, unit and setter.
template <class Get, class Set>
void numeric(ScpiInterpreter& in, const char* pattern, Lookup lookup, const char* unit, NumberRange range,
             const char* what, Get get, Set set) {
    // Both handlers capture by value because they are kept by the interpreter and run long after
    // this call has returned. `lookup`, `get` and `set` should therefore not hold references to
    // locals of the registering function.
    in.add(
        pattern,
        [=](Request& r) {
            if (!r.params(1, 1)) return;
            // The channel is looked up before the value is read, so a wrong suffix is reported as
            // such and the argument is not examined. The setter runs only when number() has
            // accepted the value against the unit and range.
            ChannelModel* c = lookup(r);
            if (!c) return;
            if (const std::optional<double> v = r.number(0, unit, range, what)) set(*c, *v);
        },
        [=](Request& r) {
            if (!r.params(0, 0)) return;
            if (ChannelModel* c = lookup(r)) r.respond(scpi::number_text(get(c->state())));
        });
}

// The TDR view, as the channel's advanced settings set it: a unit the
// channel cannot be calibrated for is refused with the reason.
void add_tdr_commands(ScpiInterpreter& in) {
    in.add(
        "CHANnel#:TDR:UNIT",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            ChannelModel* c = channel(r);
            if (!c) return;
            const std::optional<std::size_t> k = r.choice(0, {"VOLT", "RHO", "OHM"});
            if (!k) return;
            // The index of the matched word picks the unit, so this array and the word list above
            // must keep the same order: RHO is choice 1 and gives UNITS[1], tdr::Unit::rho.
            constexpr tdr::Unit UNITS[] = {tdr::Unit::volts, tdr::Unit::rho, tdr::Unit::ohms};
            // set_tdr_unit answers with a reason, and an empty string means that the unit was
            // taken. The reason becomes the detail of the execution error.
            if (const std::string problem = set_tdr_unit(*c, UNITS[*k]); !problem.empty())
                r.fail(Error::execution, problem);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            ChannelModel* c = channel(r);
            if (!c) return;
            const tdr::Unit u = c->state().tdr.unit;
            r.respond(u == tdr::Unit::volts ? "VOLT" : u == tdr::Unit::rho ? "RHO" : "OHM");
        });
    numeric(
        in, "CHANnel#:TDR:ZZERo", channel, "OHM", {MIN_Z0, MAX_Z0, 50.0}, "the reference impedance",
        [](const ChannelSettings& s) { return s.tdr.z0; },
        [](ChannelModel& c, double v) {
            // The whole TDR record is copied, changed in one field and handed back, so the
            // channel's other TDR settings, such as the unit, keep their values.
            TdrSettings t = c.state().tdr;
            t.z0 = v;
            c.set_tdr(t);
        });
    in.add("CHANnel#:TDR:CALibrate",
           [](Request& r) {
               if (!r.params(0, 0)) return;
               ChannelModel* c = channel(r);
               if (!c) return;
               // As with the unit, an empty string means success. The command sends no response of
               // its own, so a client learns of a failed calibration from the error queue.
               if (const std::string problem = calibrate_tdr(*c); !problem.empty()) r.fail(Error::execution, problem);
           },
           {});
}

}  // namespace

void add_channel_commands(ScpiInterpreter& in) {
    in.add(
        "CHANnel#:DISPlay",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            ChannelModel* c = channel(r);
            if (!c) return;
            if (const std::optional<bool> on = r.boolean(0)) c->set_visible(*on);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            if (ChannelModel* c = channel(r)) r.respond(c->state().visible ? "1" : "0");
        });
    // The third value of the range is read from a default-constructed ChannelSettings, so it
    // follows the model if the initial scale is changed there.
    numeric(
        in, "CHANnel#:SCALe", channel, "V", {MIN_SCALE, MAX_SCALE, ChannelSettings{}.scale}, "the scale",
        [](const ChannelSettings& s) { return s.scale; }, [](ChannelModel& c, double v) { c.set_scale(v); });
    // Neither end of the offset's range is set here, unlike the scale and the attenuation, which
    // pass limits.
    numeric(
        in, "CHANnel#:OFFSet", channel, "V", {std::nullopt, std::nullopt, 0.0}, "the offset",
        [](const ChannelSettings& s) { return s.offset; }, [](ChannelModel& c, double v) { c.set_offset(v); });
    numeric(
        in, "CHANnel#:ATTenuation", channel, "", {MIN_ATTENUATION, MAX_ATTENUATION, 1.0}, "the attenuation",
        [](const ChannelSettings& s) { return s.attenuation; },
        [](ChannelModel& c, double v) { c.set_attenuation(v); });
    in.add(
        "CHANnel#:MODE",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            ChannelModel* c = channel(r);
            if (!c) return;
            // Choice 0 is VECTor, so the comparison turns the index straight into the flag:
            // DENSity is choice 1 and gives false. Swapping the words would invert the setting. An
            // unknown word gives no index and leaves the mode alone.
            if (const std::optional<std::size_t> k = r.choice(0, {"VECTor", "DENSity"})) c->set_vector(*k == 0);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            if (ChannelModel* c = channel(r)) r.respond(c->state().vector ? "VECT" : "DENS");
        });
    in.add(
        "CHANnel#:TSHift",
        [](Request& r) {
            // The header is accepted for instrument channels so that the error can name the right
            // command. channel(r) is tested first, so a bad suffix gets its own error instead of
            // the settings conflict.
            if (r.params(1, 1) && channel(r))
                r.fail(Error::settings_conflict, "a time shift applies to reference channels (REFerence<n>:TSHift)");
        },
        [](Request& r) {
            // Instrument channels have no shift to set, so the answer is a constant once the
            // suffix has been found valid.
            if (r.params(0, 0) && channel(r)) r.respond("0");
        });
    add_tdr_commands(in);
    // Uses the reference lookup in place of the channel one, so here the suffix counts references:
    // REFerence1 is the first channel after the instrument's own.
    numeric(
        in, "REFerence#:TSHift", reference, "S", {MIN_SHIFT, MAX_SHIFT, 0.0}, "the time shift",
        [](const ChannelSettings& s) { return s.shift; }, [](ChannelModel& c, double v) { c.set_shift(v); });
}

}  // namespace zn::app

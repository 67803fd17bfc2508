// Eye analysis and mask tests: :EYE<n> sets the analysis up and reads its
// figures, :MTESt<n> the mask, its target and its result.

#include "app/remote/scpi_interpreter.h"
#include "app/session.h"

#include <cmath>

namespace zn::app {

namespace {

using scpi::Error;

// Answered by EYE<n>:PROBlem? whenever no report is at hand, so that query sends a quoted string
// in either case.
constexpr const char* NO_ANALYSIS = "No eye analysis on this channel";

// The settings of the channel of the header's suffix; `analysed` requires an
// analysis in force (-221 otherwise).
struct Target {
    // Zero-based, while the header's suffix and the error texts count from 1.
    int channel = 0;
    ChannelEyeSettings settings;
};
// The settings returned are a copy, so a handler that changes them must hand them back through
// set_channel(). Without `analysed`, a channel that has no entry yields default settings, which
// EYE<n>:STATe ON then uses to start its analysis.
std::optional<Target> target(Request& r, bool analysed) {
    const std::optional<int> channel = r.instrument_channel();
    if (!channel) return std::nullopt;
    const auto& all = r.s.eye_settings.state().channels;
    const auto it = all.find(*channel);
    if (analysed && it == all.end()) {
        r.fail(Error::settings_conflict,
               "no eye analysis on channel " + std::to_string(*channel + 1) + " (EYE" + std::to_string(*channel + 1) +
                   ":STATe ON)");
        return std::nullopt;
    }
    return Target{*channel, it == all.end() ? ChannelEyeSettings{} : it->second};
}

// The report of the channel's analysis; null with the reason queued when
// there is none. Every analysis query answers a line all the same.
const EyeReport* analysed_report(Request& r) {
    const std::optional<Target> t = target(r, true);
    return t ? r.s.eyes.current(t->channel) : nullptr;
}

// Must equal the number of values listed in figures_text(), so that an answer without figures has
// as many fields as a full one.
constexpr std::size_t EYE_FIGURES = 14;

std::string figures_text(const EyeReport* e) {
    // Starts as a full row of not-a-number, which stands when the report is null or has no
    // figures. The model keeps times in ns and the answer is in seconds, so a unit interval of 0.1
    // is sent as 1e-10. Levels, percent, Q and dB pass unscaled.
    std::vector<double> v(EYE_FIGURES, NAN);
    if (e && e->figures) {
        const eye::EyeFigures& f = *e->figures;
        v = {f.ui * 1e-9,        f.one, f.zero,   f.amplitude,   f.height,      f.height_ber,       f.width * 1e-9,
             f.crossing_percent, f.q,   f.snr_db, f.rise * 1e-9, f.fall * 1e-9, f.first.rms * 1e-9, f.first.pp * 1e-9};
    }
    return scpi::figures_text(v);
}

void add_eye(ScpiInterpreter& in) {
    in.add(
        "EYE#:STATe",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            const std::optional<Target> t = target(r, false);
            // The boolean is read only when the target was found, so a bad suffix does not queue a
            // second error about the parameter.
            const std::optional<bool> on = t ? r.boolean(0) : std::nullopt;
            if (!on) return;
            // OFF removes the channel's entry, and its bit rate, mask and target go with it. ON
            // for a channel already analysed changes nothing, so repeating it does not reset those
            // settings to their defaults.
            if (!*on)
                r.s.eye_settings.remove_channel(t->channel);
            else if (!r.s.eye_settings.state().channels.count(t->channel))
                r.s.eye_settings.set_channel(t->channel, t->settings);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            if (const std::optional<Target> t = target(r, false))
                r.respond(r.s.eye_settings.state().channels.count(t->channel) ? "1" : "0");
        });
    in.add(
        "EYE#:BRATe",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            std::optional<Target> t = target(r, true);
            if (!t) return;
            // The word AUTO is tried before the parameter is read as a number. An empty bit_rate
            // stands for automatic, and the query turns it back into AUTO.
            if (scpi::keyword_matches("AUTO", r.param(0).value)) {
                t->settings.bit_rate.reset();
            } else {
                const auto rate = r.number(0, "BPS", {MIN_BIT_RATE, MAX_BIT_RATE, std::nullopt}, "the bit rate");
                if (!rate) return;
                t->settings.bit_rate = *rate;
            }
            r.s.eye_settings.set_channel(t->channel, t->settings);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            if (const std::optional<Target> t = target(r, true))
                r.respond(t->settings.bit_rate ? scpi::number_text(*t->settings.bit_rate) : "AUTO");
        });
    // ui, one, zero, amplitude, height, height at the BER, width, crossing %,
    // Q, SNR (dB), rise, fall, RMS and peak-to-peak jitter; SI units.
    in.add("EYE#:DATA", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        // figures_text() accepts null, so a line is sent even when the target was refused: the
        // client reads fourteen not-a-number fields and finds the reason in the error queue.
        r.respond(figures_text(analysed_report(r)));
    });
    in.add("EYE#:PROBlem", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const EyeReport* e = analysed_report(r);
        r.respond(scpi::quoted(e ? e->problem : NO_ANALYSIS));
    });
}

// The report of an analysis with a mask; null with the reason queued.
const EyeReport* masked_report(Request& r) {
    const std::optional<Target> t = target(r, true);
    if (!t) return nullptr;
    // Tested after the analysis itself, so the client can tell a channel without an analysis from
    // one that only lacks a mask.
    if (!t->settings.mask) {
        r.fail(Error::settings_conflict, "no mask on this channel (MTESt<n>:MASK)");
        return nullptr;
    }
    return r.s.eyes.current(t->channel);
}

// An empty optional removes the mask. The analysis must already be in force; its bit rate and
// target are kept, since only the mask changes in the copied settings.
void set_mask(Request& r, std::optional<eye::Mask> mask) {
    std::optional<Target> t = target(r, true);
    if (!t) return;
    t->settings.mask = std::move(mask);
    r.s.eye_settings.set_channel(t->channel, t->settings);
}

void add_mask(ScpiInterpreter& in) {
    in.add("MTESt:CATalog", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        std::string out;
        // The comma goes before every name but the first, so an empty catalogue gives an empty
        // answer. Names are quoted, which keeps one containing a comma in a single field.
        for (const eye::Mask& m : eye::builtin_masks()) out += (out.empty() ? "" : ",") + scpi::quoted(m.name);
        r.respond(out);
    });
    in.add(
        "MTESt#:MASK",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            const std::string& name = r.param(0).value;
            // Both the parameter's kind and the word must match to remove the mask; anything else
            // is looked up as a built-in name. The empty braces become an empty optional.
            if (r.param(0).kind == scpi::ParamKind::text && scpi::keyword_matches("NONE", name)) return set_mask(r, {});
            const eye::Mask* m = builtin_mask(name);
            if (!m) {
                // The name is echoed back cut to 40 characters, which bounds the error's detail
                // however long the parameter was.
                r.fail(Error::illegal_parameter, "\"" + name.substr(0, 40) + "\" is none of MTESt:CATalog?");
                return;
            }
            set_mask(r, *m);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            if (const std::optional<Target> t = target(r, true))
                r.respond(t->settings.mask ? scpi::quoted(t->settings.mask->name) : "NONE");
        });
    in.add(
        "MTESt#:MASK:DEFine",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            const std::string* text = r.text(0);
            if (!text) return;
            try {
                // The mask is parsed before set_mask() looks at the channel. A malformed one
                // throws with the old mask still in place, and is reported as an illegal parameter
                // even when the channel has no analysis.
                set_mask(r, eye::parse_mask(*text));
            } catch (const eye::MaskError& e) {
                r.fail(Error::illegal_parameter, std::string("not a mask: ") + e.what());
            }
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            // A channel analysed without a mask answers an empty block rather than an error,
            // unlike the result queries, which require one.
            if (const std::optional<Target> t = target(r, true))
                r.respond(scpi::block(t->settings.mask ? eye::mask_json(*t->settings.mask) : ""));
        });
    in.add(
        "MTESt#:TARGet",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            std::optional<Target> t = target(r, true);
            if (!t) return;
            const auto v = r.number(0, "", {0.0, 1.0, ChannelEyeSettings{}.target}, "the hit-ratio target");
            if (!v) return;
            t->settings.target = *v;
            r.s.eye_settings.set_channel(t->channel, t->settings);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            if (const std::optional<Target> t = target(r, true)) r.respond(scpi::number_text(t->settings.target));
        });
    // verdict, hit ratio, its standard deviation, hits, samples, margin (%),
    // and what the verdict rests on (EXTRAPOLATED from the levels' fitted
    // tails or COUNTED from the readings); NODATA and not-a-number while
    // there is none.
    in.add("MTESt#:RESult", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const EyeReport* e = masked_report(r);
        // Keeps the shape of a full answer: a word, five numbers and a word. The count of five
        // must follow the list of figures below if that changes.
        if (!e || !e->hits) {
            r.respond("NODATA," + scpi::figures_text(std::vector<double>(5, NAN)) + ",NODATA");
            return;
        }
        const eye::MaskHits& h = *e->hits;
        // The verdict is dereferenced without a test of its own, so the report must carry a
        // verdict whenever it carries hits.
        r.respond(std::string(verdict_word(*e->verdict)) + "," +
                  scpi::figures_text({h.ratio(), h.uncertainty(), h.hits, h.samples, e->margin}) + "," +
                  basis_keyword(h));
    });
    in.add("MTESt#:HITS", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const EyeReport* e = masked_report(r);
        if (e && e->hits) return r.respond(scpi::figures_text(e->hits->per_polygon));
        // Without hits the answer has one not-a-number for each polygon of the report's mask, so a
        // mask of three polygons still gives three fields. With no report or no mask there it
        // falls back to one field.
        const std::size_t polygons = e && e->settings.mask ? e->settings.mask->polygons.size() : 1;
        r.respond(scpi::figures_text(std::vector<double>(polygons, NAN)));
    });
}

}  // namespace

void add_eye_commands(ScpiInterpreter& in) {
    add_eye(in);
    add_mask(in);
}

}  // namespace zn::app

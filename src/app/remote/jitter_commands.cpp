// Jitter decomposition: :JITTer<n> sets the threshold and the BER of a
// channel's analysis and reads its figures and curves.

#include "app/jitter_report.h"
#include "app/remote/scpi_interpreter.h"
#include "app/session.h"
#include "core/scpi_values.h"

#include <cmath>

namespace zn::app {

namespace {

// Must match the number of values listed in figures_text(), so that answers with and without a
// decomposition have the same fields.
constexpr std::size_t JITTER_FIGURES = 8;

std::string figures_text(const std::optional<JitterReport>& report) {
    // The row of not-a-number is sent in two cases: there is no report, or the report has no
    // decomposition. In the second case the threshold and the crossing count are withheld too,
    // even if the result holds them.
    std::vector<double> v(JITTER_FIGURES, NAN);
    if (!report) return scpi::figures_text(v);
    const jitter::JitterResult& j = report->result;
    if (j.decomposition) {
        const jitter::Decomposition& d = *j.decomposition;
        // Times are kept in ns and sent in seconds, so an rj of 0.002 becomes 2e-12. The quality
        // and the threshold go unscaled, and the crossing count is cast to share the row of
        // doubles.
        v = {d.rj * 1e-9, d.dj * 1e-9, d.tj * 1e-9, j.eye_width * 1e-9,
             d.quality(), j.threshold, j.ui * 1e-9, static_cast<double>(j.crossings.size())};
    }
    return scpi::figures_text(v);
}

// The channel's report with its settings in force, or nothing with the error said.
std::optional<JitterReport> report(Request& r) {
    const std::optional<int> channel = r.instrument_channel();
    if (!channel) return std::nullopt;
    // Asked for anew by each query, with the settings as they stand at that moment. Two queries
    // sent while the acquisition runs may therefore describe different data.
    return jitter_report(r.s, *channel, jitter_settings_of(r.s, *channel));
}

}  // namespace

void add_jitter_commands(ScpiInterpreter& in) {
    in.add(
        "JITTer#:THReshold",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            const std::optional<int> channel = r.instrument_channel();
            if (!channel) return;
            // Starts from the channel's settings in force and changes one field, so setting the
            // threshold keeps the BER; the BER command keeps the threshold in the same way.
            ChannelJitterSettings s = jitter_settings_of(r.s, *channel);
            if (scpi::keyword_matches("AUTO", r.param(0).value)) {
                // An empty threshold stands for automatic. AUTO is matched before the number is
                // parsed, and a value that fails to parse returns before set_channel(), leaving
                // the stored settings alone.
                s.threshold.reset();
            } else {
                const auto v = r.number(0, "V", {std::nullopt, std::nullopt, std::nullopt}, "the threshold");
                if (!v) return;
                s.threshold = *v;
            }
            r.s.jitter_settings.set_channel(*channel, s);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            const std::optional<int> channel = r.instrument_channel();
            if (!channel) return;
            const std::optional<double> t = jitter_settings_of(r.s, *channel).threshold;
            r.respond(t ? scpi::number_text(*t) : "AUTO");
        });
    in.add(
        "JITTer#:BER",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            const std::optional<int> channel = r.instrument_channel();
            if (!channel) return;
            // The range check keeps the stored ratio between MIN_BER and MAX_BER; a value outside
            // is refused and the previous one stays.
            const auto ber = r.number(0, "", {MIN_BER, MAX_BER, 1e-12}, "the bit-error ratio");
            if (!ber) return;
            ChannelJitterSettings s = jitter_settings_of(r.s, *channel);
            s.ber = *ber;
            r.s.jitter_settings.set_channel(*channel, s);
        },
        [](Request& r) {
            if (!r.params(0, 0)) return;
            if (const std::optional<int> channel = r.instrument_channel())
                r.respond(scpi::number_text(jitter_settings_of(r.s, *channel).ber));
        });
    // RJ, DJ, TJ, the bathtub's eye width (s), the fit's quality, the
    // threshold (V), the unit interval (s), the crossings found.
    in.add("JITTer#:DATA", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        r.respond(figures_text(report(r)));
    });
    in.add("JITTer#:PROBlem", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const auto j = report(r);
        // With a report, the text is the analysis's own, passed on as it is. Without one the
        // general no-data text is sent, so the query answers a quoted string either way.
        r.respond(scpi::quoted(j ? j->result.problem : jitter::NO_DATA));
    });
    // Each crossing's time-interval error (s), in time order.
    in.add("JITTer#:TIE", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const auto j = report(r);
        std::vector<double> tie;
        if (j)
            for (const jitter::Crossing& c : j->result.crossings) tie.push_back(c.tie * 1e-9);
        // A missing report and a report without crossings both end here with an empty list. One
        // not-a-number is added so that the client still receives a field to read, and must not
        // count it as a crossing.
        if (tie.empty()) tie.push_back(NAN);
        r.respond(scpi::figures_text(tie));
    });
    // The curves as CSV text in a definite-length block.
    in.add("JITTer#:BATHtub", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const auto j = report(r);
        // Without a report the block is empty but still a block, so a client can read the answer
        // the same way in both cases. JITTer<n>:CROSsing? does likewise.
        r.respond(scpi::block(j ? bathtub_csv(*j) : ""));
    });
    in.add("JITTer#:CROSsing", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const auto j = report(r);
        r.respond(scpi::block(j ? crossing_csv(*j) : ""));
    });
}

}  // namespace zn::app

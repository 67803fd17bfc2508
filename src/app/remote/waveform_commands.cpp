// Data out: a channel's trace as text or float64, its preamble, one point's
// measured distribution, and the spectrum.

#include "app/fft_record.h"
#include "app/remote/scpi_interpreter.h"
#include "app/session.h"
#include "core/numeric.h"
#include "core/real_dft.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <span>

namespace zn::app {

namespace {

using scpi::Error;

// The source's times (s) and values; the source checked to exist still.
struct Trace {
    // Both have the same length once trace_of returns: times[i] belongs to values[i].
    std::vector<double> times, values;
    double step = 0;  // s between points
};

// Every waveform and spectrum query but the distribution one starts here. On nothing, the error is
// already recorded in the request, so callers just return.
std::optional<Trace> trace_of(Request& r) {
    const int source = r.client.waveform.source;
    const ChannelModel* c = r.s.channels.get(source);
    // The source was valid when it was chosen, but a math channel may have been deleted or the
    // backend closed since. From N_HW_CH up the index must be a pseudo channel; below it, the
    // backend must have that many channels: with four, index 5 is refused even if a model exists.
    if (!c || (source >= N_HW_CH && !c->pseudo) || (source < N_HW_CH && (!r.s.api || source >= r.s.api->CHANNELS))) {
        r.fail(Error::settings_conflict, "the waveform source " + source_name(r.s, source) + " is gone");
        return std::nullopt;
    }
    Trace t;
    // With the mask on, points of an instrument trace read straight from the cache are NaN where
    // nothing was measured.
    t.values = r.s.trace(source, true);
    if (c->pseudo)
        t.times = c->data.times;
    else if (r.s.api->ts)
        t.times = *r.s.api->ts;
    // Cuts both to the shorter one. Without a time axis the trace ends up empty, which is answered
    // as zero points and not as an error.
    t.times.resize(std::min(t.times.size(), t.values.size()));
    t.values.resize(t.times.size());
    // The stored axes are in nanoseconds.
    for (double& x : t.times) x *= 1e-9;
    const std::size_t n = t.times.size();
    // For instrument channels, 1000 ps per division at 250 points gives 4e-12 s. Pseudo channels
    // and the power-user span divide the length of the axis by its n - 1 intervals instead, and
    // with fewer than two points the step stays 0.
    const TimebaseState& tb = r.s.timebase.state();
    // The instrument's axis steps by what the timebase says; the difference
    // of two axis points would carry their rounding.
    if (!c->pseudo && !tb.power_user)
        t.step = tb.base_ps * 1e-12 / tb.points_per_div;
    else if (n > 1)
        t.step = (t.times.back() - t.times.front()) / static_cast<double>(n - 1);
    return t;
}

// Numbers in the client's format: a float64 block or comma-separated text.
std::string data_response(const WaveformChoice& w, std::span<const double> values) {
    if (w.binary) {
        std::string bytes;
        bytes.reserve(values.size() * 8);
        scpi::append_float64(bytes, values, w.little_endian);
        return scpi::block(bytes);
    }
    std::string out;
    // A guess at the length that spares most reallocations; the string still grows if needed.
    out.reserve(values.size() * 24);
    char buffer[SHORTEST_MAX];
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        // The returned length bounds the append, so the buffer can be reused without clearing it.
        out.append(buffer, shortest_chars(buffer, values[i]));
    }
    return out;
}

// These choices are kept in the client's record, and the later data queries read them from there.
// Setting one reads no data.
void add_choices(ScpiInterpreter& in) {
    in.add(
        "WAVeform:SOURce",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            if (const std::optional<int> source = r.source(0)) r.client.waveform.source = *source;
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(source_name(r.s, r.client.waveform.source));
        });
    in.add(
        "WAVeform:FORMat",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            // The index follows the order of the list: 1 is REAL.
            if (const auto k = r.choice(0, {"ASCii", "REAL"})) r.client.waveform.binary = *k == 1;
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(r.client.waveform.binary ? "REAL" : "ASC");
        });
    in.add(
        "WAVeform:BORDer",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            // Index 0 is LSBFirst. The order of bytes matters to REAL data only; text ignores it.
            if (const auto k = r.choice(0, {"LSBFirst", "MSBFirst"})) r.client.waveform.little_endian = *k == 0;
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(r.client.waveform.little_endian ? "LSBF" : "MSBF");
        });
}

void add_data(ScpiInterpreter& in) {
    // points, x origin (s), x increment (s), x unit, y unit, source, completed sweeps
    in.add("WAVeform:PREamble", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        const std::optional<Trace> t = trace_of(r);
        if (!t) return;
        const std::size_t n = t->times.size();
        // An empty trace has no first point, so its origin is given as 0.
        const double origin = n ? t->times.front() : 0;
        r.respond(std::to_string(n) + "," + scpi::number_text(origin) + "," + scpi::number_text(t->step) +
                  ",\"S\",\"V\"," + source_name(r.s, r.client.waveform.source) + "," + scpi::number_text(r.s.sweeps()));
    });
    in.add("WAVeform:DATA", {}, [](Request& r) {
        // Builds the trace anew instead of keeping the preamble's, so data that arrived between
        // the two queries shows here.
        if (!r.params(0, 0)) return;
        if (const std::optional<Trace> t = trace_of(r)) r.respond(data_response(r.client.waveform, t->values));
    });
    // The voltages (V at the input), then the cumulative probabilities, of
    // the point nearest a time.
    in.add("WAVeform:CDF", {}, [](Request& r) {
        if (!r.params(1, 1)) return;
        const int source = r.client.waveform.source;
        if (source >= N_HW_CH || !r.s.api || !r.s.api->cache || !r.s.api->ts) {
            r.fail(Error::settings_conflict, "only instrument channels have measured distributions");
            return;
        }
        const std::vector<double>& axis = *r.s.api->ts;
        // The time must lie within the axis, whose ends are turned into seconds; no fallback is
        // given.
        const NumberRange range{axis.front() * 1e-9, axis.back() * 1e-9, std::nullopt};
        const std::optional<double> at = r.number(0, "S", range, "the time");
        if (!at) return;
        const backend::CdfViews views = r.s.api->cdf();
        std::size_t best = 0;
        // The strict comparison keeps the earlier point on a tie: with points at 0 and 1 ns, a
        // time of 0.5 ns picks index 0. The second bound keeps the index within the views too.
        for (std::size_t k = 0; k < axis.size() && k < static_cast<std::size_t>(views.T); ++k)
            if (std::abs(axis[k] * 1e-9 - *at) < std::abs(axis[best] * 1e-9 - *at)) best = k;
        const int t = static_cast<int>(best);
        // The answer has 2 * VT_QUERIES numbers, so a client splits it in the middle.
        std::vector<double> values(views.v(source, t), views.v(source, t) + VT_QUERIES);
        values.insert(values.end(), views.cdf(source, t), views.cdf(source, t) + VT_QUERIES);
        // Without data at this point the numbers all become NaN, but the length stays, so the
        // split still holds.
        if (views.n(source, t) <= 0) std::fill(values.begin(), values.end(), NAN);
        r.respond(data_response(r.client.waveform, values));
    });
}

// Compares only letters and digits, without case, so "Flat-Top" matches "flat top" and clients
// need not know the exact punctuation of a name.
bool same_letters(std::string_view a, std::string_view b) {
    std::string x, y;
    for (char c : a)
        if (std::isalnum(static_cast<unsigned char>(c))) x += static_cast<char>(std::tolower(c));
    for (char c : b)
        if (std::isalnum(static_cast<unsigned char>(c))) y += static_cast<char>(std::tolower(c));
    return x == y;
}

// Works on any table whose rows have a name. The result is the row's index, which is what the
// client's record stores; the first match wins.
template <class Rows>
std::optional<std::size_t> row_named(Request& r, const Rows& rows, const char* what) {
    // Checks the number of parameters for its callers, and makes sure that param(0) below exists.
    if (!r.params(1, 1)) return std::nullopt;
    std::string names;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (same_letters(rows[k].name, r.param(0).value)) return k;
        // Gathered on the way for the error text: the list is complete only when no row matched,
        // which is when it is used.
        names += (k ? ", " : "") + std::string(rows[k].name);
    }
    r.fail(Error::illegal_parameter, std::string(what) + " is one of " + names);
    return std::nullopt;
}

struct SpectrumOut {
    fft::Spectrum spectrum;
    // Kept apart from the levels: only FFT:DATA adds it, while the preamble has no need of it.
    double level_offset = 0;
};

std::optional<SpectrumOut> spectrum_of(Request& r, RealDft& dft) {
    const int source = r.client.waveform.source;
    // Used as a check only: it refuses a source that is gone, with its own error, before a record
    // is built. The trace itself is dropped.
    if (!trace_of(r)) return std::nullopt;
    const std::optional<fft::Record> record = fft_record(r.s, source);
    if (!record) {
        r.fail(Error::execution, "no data to transform");
        return std::nullopt;
    }
    SpectrumOut out;
    out.spectrum = fft::spectrum(*record, fft::windows()[r.client.waveform.fft_window].kind, dft);
    if (out.spectrum.problem != fft::SpectrumProblem::none) {
        r.fail(Error::execution, spectrum_problem_text(out.spectrum.problem));
        return std::nullopt;
    }
    const fft::Unit& unit = fft::units()[r.client.waveform.fft_unit];
    // The offset depends on the resolution bandwidth of this very spectrum, so it can only be
    // found after the transform.
    out.level_offset = fft::offsets(unit, out.spectrum.rbw).level;
    return out;
}

void add_fft(ScpiInterpreter& in) {
    in.add(
        "FFT:WINDow",
        [](Request& r) {
            // No r.params here, because row_named counts the parameters itself.
            if (const auto k = row_named(r, fft::windows(), "the window")) r.client.waveform.fft_window = *k;
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(scpi::quoted(fft::windows()[r.client.waveform.fft_window].name));
        });
    in.add(
        "FFT:UNIT",
        [](Request& r) {
            if (const auto k = row_named(r, fft::units(), "the unit")) r.client.waveform.fft_unit = *k;
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(scpi::quoted(fft::units()[r.client.waveform.fft_unit].name));
        });
    // The plans are kept between queries.
    auto dft = std::make_shared<RealDft>();
    // bins, first frequency (Hz), bin spacing (Hz), window, unit, resolution bandwidth (Hz)
    in.add("FFT:PREamble", {}, [dft](Request& r) {
        if (!r.params(0, 0)) return;
        const std::optional<SpectrumOut> s = spectrum_of(r, *dft);
        if (!s) return;
        const auto& f = s->spectrum.freq;
        // The spacing is read off the first two bins, and is 0 when there are fewer.
        const double step = f.size() > 1 ? f[1] - f[0] : 0;
        r.respond(std::to_string(f.size()) + "," + scpi::number_text(f.empty() ? 0 : f.front()) + "," +
                  scpi::number_text(step) + "," + scpi::quoted(fft::windows()[r.client.waveform.fft_window].name) +
                  "," + scpi::quoted(fft::units()[r.client.waveform.fft_unit].name) + "," +
                  scpi::number_text(s->spectrum.rbw));
    });
    // Shares its transform object with the preamble query; the captured pointer keeps it alive
    // after add_fft has returned.
    in.add("FFT:DATA", {}, [dft](Request& r) {
        if (!r.params(0, 0)) return;
        std::optional<SpectrumOut> s = spectrum_of(r, *dft);
        if (!s) return;
        // Changes this query's own copy in place: one number shifts every bin into the chosen
        // unit.
        for (double& level : s->spectrum.level) level += s->level_offset;
        r.respond(data_response(r.client.waveform, s->spectrum.level));
    });
}

}  // namespace

// The spectrum queries use the source and number format set by the commands of add_choices.
void add_waveform_commands(ScpiInterpreter& in) {
    add_choices(in);
    add_data(in);
    add_fft(in);
}

}  // namespace zn::app

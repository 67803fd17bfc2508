/*
 * Turns a choice of format and channels into a file in two separate steps. gather_export copies
 * what the format needs out of the session into a payload, and write_export later turns that
 * payload into bytes without touching the session, which is what lets it run on another thread.
 * Around them are the helpers for the dialog texts and file names. StreamNames keeps state between
 * calls, so one object has to serve a whole stream.
 */
#include "app/export_job.h"

#include "app/session.h"
#include "app/tdr_calibration.h"
#include "core/atomic_file.h"
#include "core/numeric.h"

#include <cctype>

namespace zn::app {

namespace {

// A letter is raised at the start and after each space or hyphen: "twenty-one" becomes
// "Twenty-One".
std::string capitalised_words(std::string words) {
    bool start = true;
    for (char& c : words) {
        if (start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ' || c == '-';
    }
    return words;
}

}  // namespace

// A format that is not in the table gets the first row, CSV.
const SaveFormat& save_format(ExportFormat format) {
    for (const SaveFormat& f : SAVE_FMTS)
        if (f.format == format) return f;
    return SAVE_FMTS[0];
}

// The column count is n + 1 because time takes the first column. For n = 3 the CSV text speaks of
// "columns 2–4 are", for n = 1 of "column 2 is"; the plural and the range both hang on n > 1.
std::string format_description(ExportFormat format, std::size_t n) {
    if (n == 0) return "Select at least one channel to export.";
    const bool many = n > 1;
    const std::string s = many ? "s" : "";
    const std::string array = ARRAY_FORMAT;
    switch (format) {
        case ExportFormat::Csv:
            return capitalised_words(format_english(static_cast<int>(n + 1))) +
                "-column CSV file. Column 1 is time (ns) and column" + s + " 2" +
                (many ? "\u2013" + std::to_string(n + 1) : "") + (many ? " are" : " is") +
                " voltage (V) for the selected channel" + s + ".";
        case ExportFormat::Npy:
            return "Nx" + std::to_string(n + 1) + " " + array +
                " array with columns time (ns) and corresponding voltage" + s + " (V) for the selected channel" + s +
                ".";
        case ExportFormat::RawCdf:
            return array + " NPZ with raw CDF data. See manual for documentation.";
        case ExportFormat::Density:
            if (many) return "This format is only supported for single-channel export, and cannot be imported.";
            return array +
                " NPZ file with keys: time (ns, length N), voltage (V, length M), and probability_density "
                "(dimensions NxM, where each row sums to ~1).";
    }
    return {};
}

std::string file_filter(const std::string& extension) {
    if (extension == "csv") return "Comma-Separated Values (*.csv)";
    if (extension == "npy") return std::string(ARRAY_FORMAT) + " Array (*.npy)";
    return std::string(ARRAY_FORMAT) + " Array Archive (*.npz)";
}

bool exportable(ExportFormat format, std::size_t n) { return n > 0 && (format != ExportFormat::Density || n == 1); }

std::string with_extension(const std::string& name, const std::string& extension) {
    return name.ends_with(extension) ? name : name + "." + extension;
}

// Only the last extension is split off, so "a.b.csv" gets its stamp between "a.b" and ".csv". A
// name without an extension gets the stamp at its end.
std::string stream_name(const std::string& name, const std::tm& local) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "-%Y-%m-%d-%H-%M-%S", &local);
    const std::filesystem::path p(name);
    const std::string ext = p.extension().string();
    return name.substr(0, name.size() - ext.size()) + stamp + ext;
}

// The first call in a second returns the plain name and leaves _number at 2, so a second call with
// the same stamp starts at "_002". A new stamp, or a different base name, changes the plain name
// and restarts the count at 1.
std::string StreamNames::next(const std::string& name, const std::tm& local,
                              const std::function<bool(const std::string&)>& taken) {
    const std::string plain = stream_name(name, local);
    const std::size_t ext = plain.size() - std::filesystem::path(plain).extension().string().size();
    // Within one second the numbers go on from the last one given.
    if (plain != _plain) {
        _plain = plain;
        _number = 1;
    }
    auto numbered = [&](int n) {
        if (n == 1) return plain;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%03d", n);
        return plain.substr(0, ext) + suffix + plain.substr(ext);
    };
    std::string chosen = numbered(_number);
    while (taken && taken(chosen)) chosen = numbered(++_number);
    // Stepping past the number just given keeps it from being handed out twice, even when its file
    // is not on disk yet or no `taken` function was passed.
    ++_number;
    return chosen;
}

// Without an engine the payload comes back empty except for its format. `labels` is indexed in
// step with `channels`, so it needs at least as many entries for the trace formats.
ExportPayload gather_export(ExportFormat format, const std::vector<int>& channels,
                            const std::vector<std::string>& labels, const expr::Inputs* taken) {
    ExportPayload out;
    out.format = format;
    if (!session().api) return out;
    const std::vector<double> ts = session().api->ts.value_or(std::vector<double>{});
    switch (format) {
        case ExportFormat::Csv:
        case ExportFormat::Npy:
            out.table.time = ts;
            for (std::size_t i = 0; i < channels.size(); ++i) {
                const auto c = static_cast<std::size_t>(channels[i]);
                // Values held in `taken` win; a channel whose index lies beyond them, or any
                // channel when `taken` is null, is read from the session.
                std::vector<double> volts = taken && c < taken->channels.size() ? taken->channels[c].values
                                                                                : session().trace(channels[i], true);
                // A channel in TDR view is written in its unit, and its header says which.
                const ChannelModel* model = session().channels.get(channels[i]);
                const ChannelSettings shown = model ? model->state() : ChannelSettings{};
                // The unit conversion and the header use the same settings object, so the numbers
                // in a column and the unit named above it agree. A channel without a model gets
                // default settings.
                out.table.columns.push_back(in_vertical_unit(shown, std::move(volts)));
                out.names.push_back("Channel " + labels[i] + " " + vertical_quantity(shown));
            }
            break;
        case ExportFormat::RawCdf: {
            const auto views = session().api->cdf();
            const auto T = static_cast<std::size_t>(views.T);
            out.cdf.time = ts;
            // Makes the time axis exactly T long, to match the T entries per channel appended
            // below.
            out.cdf.time.resize(T);
            out.cdf.channels = channels.size();
            out.cdf.queries = backend::VT_QUERIES;
            // The arrays are flat, ordered by channel, then time, then query. With 2 channels and
            // T = 100, `n` gets 200 entries, while `vs` and `ys` get 200 runs of VT_QUERIES values
            // each. Changing the nesting of these loops would change the layout the archive writer
            // receives.
            for (int c : channels) {
                for (int t = 0; t < views.T; ++t) out.cdf.n.push_back(views.n(c, t));
                for (int t = 0; t < views.T; ++t) {
                    out.cdf.vs.insert(out.cdf.vs.end(), views.v(c, t), views.v(c, t) + backend::VT_QUERIES);
                    out.cdf.ys.insert(out.cdf.ys.end(), views.cdf(c, t), views.cdf(c, t) + backend::VT_QUERIES);
                }
            }
            break;
        }
        case ExportFormat::Density: {
            if (channels.empty()) break;
            // One payload holds the density of one channel, so further channels in the list are
            // ignored; exportable() accepts this format for exactly one.
            backend::FullPdf pdf = session().api->full_pdf(channels.front());
            out.table.time = std::move(pdf.ts);
            out.voltage = std::move(pdf.centres);
            out.density = std::move(pdf.rows);
            break;
        }
    }
    return out;
}

void write_export(const ExportPayload& p, const std::filesystem::path& path) {
    // Each case reads just the payload fields that gather_export filled for the same format.
    switch (p.format) {
        case ExportFormat::Csv:
            write_file_atomic(path, trace_csv(p.table, p.names));
            break;
        case ExportFormat::Npy:
            write_file_atomic(path, write_npy(trace_npy(p.table)));
            break;
        // The archive is written beside the target and renamed over it.
        case ExportFormat::RawCdf:
            write_npz(path, raw_cdf_npz(p.cdf));
            break;
        case ExportFormat::Density:
            write_npz(path, density_npz(p.table.time, p.voltage, p.density));
            break;
    }
}

}  // namespace zn::app

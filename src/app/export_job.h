#pragma once
// What an export writes: the formats offered, their descriptions, and the
// data gathered at one moment on the GUI thread, written to disk on any
// thread.

#include "core/expression.h"
#include "core/trace_files.h"

#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zn::app {

enum class ExportFormat { Csv, Npy, RawCdf, Density };

struct SaveFormat {
    const char* entry;  // in the format box
    ExportFormat format;
    const char* extension;
    const char* option;  // zentrel capture --format's name
};

// The one table of formats, for the export dialog and the capture alike.
inline constexpr std::array<SaveFormat, 4> SAVE_FMTS{{
    {"Trace as .csv", ExportFormat::Csv, "csv", "csv"},
    {"Trace as .npy", ExportFormat::Npy, "npy", "npy"},
    {"Raw CDF Data", ExportFormat::RawCdf, "npz", "cdf"},
    {"Probability Density as .npz", ExportFormat::Density, "npz", "pdf"},
}};

// The table's row of a format.
const SaveFormat& save_format(ExportFormat format);

// The name the descriptions and filters give the array file formats.
inline constexpr const char* ARRAY_FORMAT = "NumPy";

// What the dialog says about a format for n selected channels.
std::string format_description(ExportFormat format, std::size_t n);
// The save dialog's filter for an extension.
std::string file_filter(const std::string& extension);
// Whether the format can be written for n channels.
bool exportable(ExportFormat format, std::size_t n);
// A chosen name with the extension appended unless it already ends in it.
std::string with_extension(const std::string& name, const std::string& extension);
// "trace.csv" -> "trace-2024-05-01-13-45-10.csv" for a local time.
std::string stream_name(const std::string& name, const std::tm& local);

// The names of a stream's files, one per sweep, for the window and the
// capture alike: the time-stamped name, or when that is taken (a sweep in
// the same second, or a file already there) the same with "_002", "_003" ...
// added, which sorts after the plain name and before the next second's. No
// file of the stream is ever replaced.
class StreamNames {
public:
    // `taken` says whether a name is in use on disk.
    std::string next(const std::string& name, const std::tm& local,
                     const std::function<bool(const std::string&)>& taken);

private:
    std::string _plain;  // the time-stamped name of the current second
    int _number = 1;     // the next number in it (1: the plain name)
};

struct ExportPayload {
    ExportFormat format = ExportFormat::Csv;
    TraceTable table;                // trace formats
    std::vector<std::string> names;  // CSV column headers
    RawCdf cdf;                      // raw CDF
    std::vector<double> voltage;     // density: bin centres
    std::vector<double> density;     // density: T x bins
};

// The data of the given channels (ascending), at this moment. `labels` are
// the channels' header labels. With `taken`, the instrument channels' traces
// are those it holds (taken once, as math channels evaluated on them saw
// them) instead of read anew. GUI thread only.
ExportPayload gather_export(ExportFormat format, const std::vector<int>& channels,
                            const std::vector<std::string>& labels, const expr::Inputs* taken = nullptr);

// Writes the file, replacing an older one only once complete. Throws on
// failure (the older file stays). Any thread.
void write_export(const ExportPayload& payload, const std::filesystem::path& path);

}  // namespace zn::app

#pragma once
// The command line of `zentrel capture`: what to acquire, for how long, and
// which files to write. Parsing only; every refusal is an OptionError whose
// text names the option.

#include "app/export_job.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zn::app {

// What a capture ends with; the shell sees these numbers.
enum class ExitCode : int {
    ok = 0,
    bad_option = 2,     // the command line or the settings document
    no_instrument = 3,  // nothing answers on the port, or the sampler ended
    timed_out = 4,
    write_failed = 5,
    no_opengl = 6,  // --png without an OpenGL 3.3 context
    mask_failed = 7,
    mask_undecided = 8,  // the mask test cannot tell (too few samples, or no eye)
    // Interrupted: 128 plus the signal's number, as shells report it.
};

struct OptionError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// One --measure: a measurement of a channel (against a reference), the
// channels by their labels ("1" to "8", "A" for the first --math).
struct MeasureRequest {
    std::string channel;
    std::optional<std::string> reference;
    std::string name;
    bool operator==(const MeasureRequest&) const = default;
};

struct CaptureOptions {
    std::optional<std::string> port;  // absent: demo mode
    std::optional<std::filesystem::path> settings;
    std::vector<int> channels;  // zero-based, ascending; empty: every channel
    int sweeps = 1;             // 0 with --stream: until interrupted
    app::ExportFormat format = app::ExportFormat::Csv;
    std::optional<std::filesystem::path> out;
    bool stream = false;
    std::optional<double> timeout_s;
    std::optional<std::filesystem::path> png;
    int width = 1100, height = 800;
    bool quiet = false;
    std::vector<std::string> math;  // one math channel each, labelled A, B, ...
    std::vector<MeasureRequest> measures;
    std::optional<std::filesystem::path> measurements;  // the table of every measurement's value
    // The mask test: a mask file (or the name of one of the program's), its
    // channel (zero-based), bit rate (none: measured), target and summary.
    std::optional<std::string> mask;
    int mask_channel = 0;
    std::optional<double> bit_rate;
    double mask_target = 5e-5;
    std::filesystem::path mask_summary = "mask-result.json";
    bool help = false;
    bool version = false;
};

// `args` are the words after "capture". Throws OptionError.
CaptureOptions parse_capture_options(const std::vector<std::string>& args);

// The texts of --help and --version.
std::string program_usage();
std::string capture_usage();
std::string version_text();

// The file extension a format writes.
const char* format_extension(app::ExportFormat format);

}  // namespace zn::app

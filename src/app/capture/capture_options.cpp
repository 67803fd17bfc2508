/*
 * Turns a list of words into a filled CaptureOptions, or throws OptionError at the first thing it
 * cannot accept. parse_capture_options() first reads the words one by one, checking each value
 * alone with the small helpers. Once all are known it completes file names, settles the format
 * from --out and lets check_together() judge the combinations, so these checks do not depend on
 * the order of the options. Neither a disk nor an instrument is touched: whether a channel or a
 * file exists is found out later, by CaptureSession.
 */
#include "app/capture/capture_options.h"

#include "app/model/eye_settings.h"
#include "core/unit_text.h"

#include "measurements/registry.h"

#include "app/session.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

namespace zn::app {

namespace {

// The refusal in channel_list() and the check of --mask-channel spell out 8 themselves, so a
// change here must be made there too.
constexpr int MAX_CHANNELS = 8;
// Both limits are inclusive and are repeated as plain numbers in the refusal text of image_size().
constexpr int MIN_SIZE = 64, MAX_SIZE = 8192;

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// format_named().
[[noreturn]] void refuse(const std::string& what) { throw OptionError(what); }

// The whole text must be used up: "12a" stops at the "a", so ptr is not the end and it is refused.
// A number too large for long long sets ec and is refused as well. A minus sign is read, a leading
// plus or space is not, so callers check the range themselves.
long long whole_number(const std::string& text, const std::string& option) {
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || text.empty()) refuse(option + ": \"" + text + "\" is not a whole number");
    return v;
}

double seconds(const std::string& text, const std::string& option) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars also reads "inf" and "nan", which is why finiteness is tested apart from the
    // sign.
    if (ec != std::errc() || ptr != end || !std::isfinite(v) || v <= 0)
        refuse(option + ": \"" + text + "\" is not a positive number of seconds");
    return v;
}

std::vector<int> channel_list(const std::string& text) {
    // The set drops duplicates and sorts: "3,1,3" becomes {0, 2}, the ascending zero-based list
    // that CaptureOptions promises.
    std::set<int> chosen;
    std::size_t start = 0;
    // With <= a trailing comma is noticed: for "1," the second round starts at 2, the text's size,
    // and reads an empty number, which is refused. For "1" the start moves to 2, past the size of
    // 1, and the loop ends.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const long long n = whole_number(text.substr(start, comma - start), "--channels");
        if (n < 1 || n > MAX_CHANNELS) refuse("--channels: " + std::to_string(n) + " is not a channel (1 to 8)");
        chosen.insert(static_cast<int>(n - 1));
        start = comma + 1;
    }
    return {chosen.begin(), chosen.end()};
}

// Each format with its name on the command line and the extension it writes.
const char* format_name(ExportFormat format) { return save_format(format).option; }

ExportFormat format_named(const std::string& name) {
    for (const SaveFormat& f : SAVE_FMTS)
        if (name == f.option) return f.format;
    refuse("--format: \"" + name + "\" is none of csv, npy, cdf, pdf");
}

void image_size(const std::string& text, CaptureOptions& o) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) refuse("--size: \"" + text + "\" is not WIDTHxHEIGHT");
    // Only the first "x" divides the text: "1100x800" gives 1100 and 800, while "1x2x3" leaves
    // "2x3" for the height, which is no whole number.
    const long long w = whole_number(text.substr(0, x), "--size"), h = whole_number(text.substr(x + 1), "--size");
    if (w < MIN_SIZE || h < MIN_SIZE || w > MAX_SIZE || h > MAX_SIZE)
        refuse("--size: each side must lie between 64 and 8192 pixels");
    // The range was checked on the long long values, so the narrowing to int loses nothing.
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
}

// A name's extension in lower case, with its dot (".csv"), or empty.
std::string lower_extension(const std::filesystem::path& name) {
    std::string ext = name.extension().string();
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127;
    // hence the cast to unsigned char first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The extension of `out` when it is one a format writes (lower case), else
// empty: another extension is part of the name and gets the format's added.
std::string known_extension(const std::filesystem::path& out) {
    const std::string ext = lower_extension(out);
    return ext == ".csv" || ext == ".npy" || ext == ".npz" ? ext.substr(1) : std::string();
}

// A known extension of --out decides the format when --format is not given
// and must agree with it when it is: "run.npy" never becomes "run.npy.csv".
void format_from_extension(CaptureOptions& o, bool format_given) {
    // Without --out the format stays as it is, whether given or the default.
    if (!o.out) return;
    const std::string ext = known_extension(*o.out);
    if (ext.empty()) return;
    if (!format_given) {
        // Two formats write .npz, so this extension alone cannot choose between them. With
        // --format cdf or pdf it is accepted by the comparison below.
        if (ext == "npz") refuse("--out: a .npz file holds raw CDF or density data: give --format cdf or pdf");
        o.format = ext == "npy" ? ExportFormat::Npy : ExportFormat::Csv;
    } else if (ext != format_extension(o.format)) {
        refuse("--out: \"" + o.out->string() + "\" does not fit --format " + format_name(o.format) +
               ", which writes ." + format_extension(o.format) + " files");
    }
}

// A file name, not empty and not a folder's ("out/", ".", "..").
void check_file_name(const std::optional<std::filesystem::path>& name, const std::string& option) {
    // An option that was not given has nothing to check; an empty value that was given is refused.
    if (!name) return;
    if (name->empty()) refuse(option + ": the file name is empty");
    const std::string text = name->string();
    const std::string last = name->filename().string();
    // back() needs a text that is not empty, which the check above has made sure of. "out/" is
    // caught by its slash, since its filename part is empty, and "out/.." by its last part.
    if (text.back() == '/' || last == "." || last == "..")
        refuse(option + ": \"" + text + "\" names a folder; give a file name");
}

// "1:Frequency", "2,1:Voltage Gain": the channel's label, a reference's
// after a comma, then the measurement's name as the bar lists it.
MeasureRequest measure_request(const std::string& text) {
    // The first colon divides, so a measurement's name could contain another. For "2,1:Voltage
    // Gain" the colon is at 3 and the comma at 1, which gives channel "2", reference "1" and the
    // name "Voltage Gain".
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        refuse("--measure: \"" + text + "\" is not CHANNEL:NAME (for example 1:Frequency)");
    MeasureRequest r;
    const std::string channels = text.substr(0, colon);
    const std::size_t comma = channels.find(',');
    // Without a comma the position is npos, and substr then takes the whole text as the channel.
    r.channel = channels.substr(0, comma);
    if (comma != std::string::npos) r.reference = channels.substr(comma + 1);
    r.name = text.substr(colon + 1);
    const meas::Measurement* m = meas::find_measurement(r.name);
    if (!m) refuse("--measure: there is no measurement \"" + r.name + "\"");
    // The reference must be there exactly when the measurement is a relative one, so both a
    // missing and a needless reference are refused.
    if (m->relative != r.reference.has_value())
        refuse("--measure: \"" + r.name + "\" " +
               (m->relative ? "needs a reference channel (CHANNEL,REFERENCE:NAME)" : "takes no reference channel"));
    // The null pointer stands for a reference that was not given and is skipped.
    for (const std::string* label : {&r.channel, r.reference ? &*r.reference : nullptr}) {
        if (!label) continue;
        // A label is a single character, so "0", "9", "a" and "12" are refused. This checks the
        // form only; whether the channel exists is known once the instrument is open and the
        // --math channels are made.
        const bool ok = label->size() == 1 &&
            std::string_view("12345678ABCDEFGHIJKLMNOPQRSTUVWXYZ").find((*label)[0]) != std::string::npos;
        if (!ok) refuse("--measure: \"" + *label + "\" is no channel label (1 to 8, or A for the first --math)");
    }
    return r;
}

// "10 Gb/s", "10G", "1e10": bit/s.
double bit_rate(const std::string& text) {
    const std::optional<UnitText> t = split_unit_text(text, std::nullopt);
    const double v = t ? t->base * t->multiplier : NAN;
    // Text that cannot be read becomes NAN, which fails every comparison. Written as a negated
    // "inside the range", the test refuses it together with values out of range; "below or above"
    // would let it through.
    if (!(v >= MIN_BIT_RATE && v <= MAX_BIT_RATE))
        refuse("--bit-rate: \"" + text + "\" is no bit rate from 1 Mb/s to 1 Tb/s (e.g. 10G)");
    return v;
}

// Checks between options, once all are read.
void check_together(const CaptureOptions& o) {
    if (o.stream && !o.out) refuse("--stream needs --out FILE (the name each sweep's file is derived from)");
    if (!o.out && !o.png && !o.measurements && !o.mask)
        refuse("nothing to write: give --out FILE, --png FILE, --measurements FILE, --mask FILE or more");
    if (o.mask && o.stream) refuse("--mask cannot be combined with --stream");
    if (!o.measures.empty() && !o.measurements) refuse("--measure needs --measurements FILE to write the values to");
    if (o.measurements && o.stream) refuse("--measurements cannot be combined with --stream");
    // The labels of math channels are the single letters A to Z.
    if (o.math.size() > 26) refuse("--math: at most 26 math channels");
    // The format matters for the --out file alone, so math channels with only --png or
    // --measurements pass here.
    if (!o.math.empty() && o.out && (o.format == ExportFormat::RawCdf || o.format == ExportFormat::Density))
        refuse("--math channels hold traces, not distributions: give --format csv or npy");
    if (o.sweeps == 0 && !o.stream) refuse("--sweeps: 0 (until interrupted) is for --stream only");
    if (o.stream && o.png) refuse("--png cannot be combined with --stream");
    // An empty list, meaning all channels, has size 0 and is refused as well, even for an
    // instrument with one channel.
    if (o.format == ExportFormat::Density && o.out && o.channels.size() != 1)
        refuse("--format pdf writes exactly one channel: give --channels N");
}

}  // namespace

// Reads every word before judging combinations. An error in a single word is reported even when
// --help is also given, since --help is looked at after the loop.
CaptureOptions parse_capture_options(const std::vector<std::string>& args) {
    CaptureOptions o;
    bool demo = false;
    // Options that make sense with --mask alone are remembered in the order given, because --mask
    // itself may still follow. The refusal can then name the first of them.
    std::vector<std::string> mask_options;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // "--out=run.csv" is "--out run.csv"; "-h" is "--help".
        std::string a = args[i] == "-h" ? "--help" : args[i];
        std::optional<std::string> attached;
        // Only the first "=" divides, so a value may contain more of them: "--out=a=b.csv" gives
        // the value "a=b.csv". An empty value, as in "--out=", counts as attached and does not
        // take the next word.
        if (const std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            attached = a.substr(eq + 1);
            a.resize(eq);
        }
        if (!a.starts_with("--")) refuse("unexpected argument \"" + a + "\"");
        const bool repeatable = a == "--math" || a == "--measure";
        if (a.starts_with("--mask-") || a == "--bit-rate") mask_options.push_back(a);
        if (!seen.insert(a).second && !repeatable) refuse(a + " is given twice");
        bool attached_used = false;
        // Takes the attached text or else steps i to the next word, so a branch must call it
        // exactly once if its option has a value and not at all if it has none.
        const auto value = [&]() -> const std::string& {
            if (attached) {
                attached_used = true;
                return *attached;
            }
            if (i + 1 >= args.size()) refuse(a + " needs a value");
            return args[++i];
        };
        if (a == "--help")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--demo")
            demo = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--stream")
            o.stream = true;
        else if (a == "--port")
            o.port = value();
        else if (a == "--settings")
            o.settings = value();
        else if (a == "--channels")
            o.channels = channel_list(value());
        else if (a == "--format")
            o.format = format_named(value());
        else if (a == "--out")
            o.out = value();
        else if (a == "--png")
            o.png = value();
        else if (a == "--size")
            image_size(value(), o);
        else if (a == "--timeout")
            o.timeout_s = seconds(value(), a);
        else if (a == "--math")
            o.math.push_back(value());
        else if (a == "--measure")
            o.measures.push_back(measure_request(value()));
        else if (a == "--measurements")
            o.measurements = value();
        else if (a == "--mask")
            o.mask = value();
        else if (a == "--mask-channel") {
            const long long n = whole_number(value(), a);
            if (n < 1 || n > 8) refuse("--mask-channel: " + std::to_string(n) + " is no instrument channel (1 to 8)");
            o.mask_channel = static_cast<int>(n - 1);
        } else if (a == "--bit-rate")
            o.bit_rate = bit_rate(value());
        else if (a == "--mask-target") {
            const std::string& text = value();
            const std::optional<UnitText> t = split_unit_text(text, std::nullopt);
            const double v = t ? t->base * t->multiplier : NAN;
            // The negated comparison also refuses NAN, the result of unreadable text. Both ends, 0
            // and 1, are allowed.
            if (!(v >= 0) || v > 1) refuse("--mask-target: \"" + text + "\" is no hit ratio (0 to 1)");
            o.mask_target = v;
        } else if (a == "--mask-summary")
            o.mask_summary = value();
        else if (a == "--sweeps") {
            const long long n = whole_number(value(), a);
            // 0 passes here because it is valid with --stream, which may come later in the words;
            // check_together() refuses it otherwise.
            if (n < 0 || n > 1000000) refuse("--sweeps: " + std::to_string(n) + " is out of range (1 to 1000000)");
            o.sweeps = static_cast<int>(n);
        } else {
            refuse("unknown option " + a);
        }
        // A plain switch does not call value(), so "--quiet=1" arrives here with its text unused.
        if (attached && !attached_used) refuse(a + " takes no value");
    }
    // Help and version are answered without the options a capture needs, so the checks below are
    // left out.
    if (o.help || o.version) return o;
    // The two sides are equal when both options or neither were given, and either case is refused.
    if (demo == o.port.has_value()) refuse("give either --demo or --port PATH");
    if (!o.mask && !mask_options.empty()) refuse(mask_options.front() + " needs --mask FILE");
    if (o.mask) {
        // Checked with --mask only, as the name is not used without it. The default name goes
        // through the same steps and passes unchanged.
        check_file_name(o.mask_summary, "--mask-summary");
        if (lower_extension(o.mask_summary) != ".json") o.mask_summary = o.mask_summary.string() + ".json";
    }
    // Names are checked before any extension is added: an empty name would otherwise become ".csv"
    // and pass as a file name.
    check_file_name(o.out, "--out");
    check_file_name(o.png, "--png");
    check_file_name(o.measurements, "--measurements");
    // A different extension is kept as part of the name: "run.txt" becomes "run.txt.csv", while
    // "RUN.CSV" stays as it is because the comparison is made in lower case.
    if (o.measurements && lower_extension(*o.measurements) != ".csv")
        o.measurements = o.measurements->string() + ".csv";
    if (o.png && lower_extension(*o.png) != ".png") o.png = o.png->string() + ".png";
    // `seen` tells a --format csv that was typed from the default csv, which the value in `o`
    // cannot. --out gets no extension here; CaptureSession adds it when writing.
    format_from_extension(o, seen.count("--format") > 0);
    check_together(o);
    return o;
}

const char* format_extension(ExportFormat format) { return save_format(format).extension; }

std::string version_text() { return std::string("zentrel ") + Session::VERSION + "\n"; }

std::string program_usage() {
    return "Usage: zentrel [--help | --version]\n"
           "       zentrel capture [options]     (zentrel capture --help)\n"
           "       zentrel serve [options]       (zentrel serve --help)\n"
           "\n"
           "Without arguments, opens the control and display window for the Zentrel 7410\n"
           "and 7810 sampling oscilloscopes (or their emulation in demo mode).\n"
           "\"capture\" acquires without any window and writes files; \"serve\" runs the\n"
           "remote-control (SCPI) server without any window.\n"
           "\n"
           "  --help       show this text\n"
           "  --version    show the program's version\n";
}

// Defaults, limits and exit codes are written out by hand in this text, so a change to
// CaptureOptions, ExitCode or the checks above has to be made here as well.
std::string capture_usage() {
    return "Usage: zentrel capture (--demo | --port PATH) [options]\n"
           "\n"
           "Acquires complete sweeps without any window and writes them as files.\n"
           "\n"
           "  --demo                 use the emulated 4-channel instrument\n"
           "  --port PATH            the instrument's serial port, e.g. /dev/ttyACM0\n"
           "  --settings FILE        a settings document saved by the program (Ctrl+S)\n"
           "  --channels LIST        channels to write, e.g. 1,3 (default: all)\n"
           "  --sweeps N             complete sweeps to wait for (default 1); with\n"
           "                         --stream, 0 streams until interrupted\n"
           "  --format FORMAT        csv, npy (traces), cdf (raw CDF, .npz) or pdf\n"
           "                         (probability density of one channel, .npz); default csv\n"
           "  --out FILE             the file to write (the extension is added if missing;\n"
           "                         a .csv or .npy name chooses the format)\n"
           "  --stream               one file per sweep, named FILE-YYYY-MM-DD-HH-MM-SS.ext\n"
           "  --png FILE             also render the display of the data into a PNG image\n"
           "  --size WxH             the image's size in pixels (default 1100x800)\n"
           "  --timeout SECONDS      give up after this long\n"
           "  --math EXPR            a math channel (A, B, ... in order), written with the\n"
           "                         traces; may be given more than once\n"
           "  --measure CH:NAME      a measurement, e.g. 1:Frequency or 2,1:Voltage Gain\n"
           "                         (CH,REF for one against a reference); more than once\n"
           "  --measurements FILE    write every measurement's value after the last sweep\n"
           "                         (.csv; those of --settings too)\n"
           "  --mask FILE            test the eye of a channel against a mask file (or one\n"
           "                         of the program's: \"Hexagon (small)\", \"(medium)\" or\n"
           "                         \"(large)\") after the last sweep\n"
           "  --mask-channel N       its channel (default 1)\n"
           "  --bit-rate RATE        its bit rate, e.g. 10G (default: from the crossings)\n"
           "  --mask-target RATIO    the hit ratio it must stay within (default 5e-5)\n"
           "  --mask-summary FILE    where its JSON summary goes (default mask-result.json)\n"
           "  --quiet                no progress lines\n"
           "  --help, -h             show this text\n"
           "  --version              show the program's version\n"
           "\n"
           "An option's value may also follow it after \"=\" (--out=run.csv).\n"
           "Progress goes to standard error, once a second; the names of the files\n"
           "written go to standard output, one per line.\n"
           "\n"
           "Exit status: 0 done; 2 bad option or settings document; 3 no instrument\n"
           "(or it stopped answering); 4 timed out; 5 a file could not be written;\n"
           "6 no OpenGL for --png; 7 the mask test failed; 8 the mask test cannot tell\n"
           "(too few samples for the target, or no eye); 130 or 143 interrupted by\n"
           "SIGINT or SIGTERM.\n";
}

}  // namespace zn::app

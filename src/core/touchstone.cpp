/*
 * Reads two-port Touchstone text into frequencies in GHz and complex S11 and S21. The loader
 * checks the file's size, reads it whole and hands it to the parser, which goes line by line: an
 * option line sets the unit and number format for the rows after it, and every other line with
 * content must be a complete data row. Errors from the helpers are caught in the parser and thrown
 * again with the line number in front, so the helpers need not know where they are.
 */
#include "core/touchstone.h"

#include "core/utf8.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace zn {

namespace {

std::string_view strip(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Splits at runs of white space, so no field is ever empty. The fields are views into `line` and
// last only as long as its text does.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

double number(std::string_view f) {
    std::string_view digits = f;
    // std::from_chars accepts a minus sign but not a leading plus, so the plus is taken off first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The whole field has to be used up, so "1.5x" fails; the finite test is needed because
    // from_chars also reads "inf" and "nan".
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v))
        throw TouchstoneError(quoted_text(f) + " is not a number");
    return v;
}

enum class Format { ma, db, ri };

struct Options {
    double unit = 1;  // to GHz
    Format format = Format::ma;
};

Options option_line(std::string_view line) {
    // The lower-case copy makes the keywords match in any case, and it must outlive the fields,
    // which point into it.
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto f = fields(lower);
    Options o;
    if (f.size() < 4) throw TouchstoneError("incomplete option line");
    if (f[1] == "hz")
        o.unit = 1e-9;
    else if (f[1] == "khz")
        o.unit = 1e-6;
    else if (f[1] == "mhz")
        o.unit = 1e-3;
    else if (f[1] == "ghz")
        o.unit = 1;
    else
        throw TouchstoneError("unknown frequency unit " + quoted_text(f[1]));
    if (f[2] != "s") throw TouchstoneError("not S-parameters");
    if (f[3] == "ma")
        o.format = Format::ma;
    else if (f[3] == "db")
        o.format = Format::db;
    else if (f[3] == "ri")
        o.format = Format::ri;
    else
        throw TouchstoneError("unknown data format " + quoted_text(f[3]));
    return o;
}

std::complex<double> parameter(Format format, double a, double b) {
    switch (format) {
        case Format::db:
            // Decibels of amplitude, hence the division by 20: -20 with an angle of 90 degrees
            // gives magnitude 0.1, close to 0.1i.
            return std::polar(std::pow(10.0, a / 20), b * std::numbers::pi / 180);
        case Format::ri:
            return {a, b};
        case Format::ma:
            break;
    }
    // std::polar is undefined for a negative magnitude, so a unit vector is scaled by `a` instead.
    return std::polar(1.0, b * std::numbers::pi / 180) * a;  // a may be negative, as some files write it
}

// A two-port row: the frequency, then S11, S21, S12 and S22 as two numbers each.
constexpr std::size_t ROW_FIELDS = 9;

void data_row(std::string_view line, const Options& o, TwoPort& out) {
    const auto f = fields(line);
    if (f.size() != ROW_FIELDS)
        throw TouchstoneError(std::to_string(f.size()) + " numbers where a two-port row has " +
                              std::to_string(ROW_FIELDS));
    double v[ROW_FIELDS];
    // All nine fields are converted, so a malformed S12 or S22 also rejects the row although
    // neither is stored.
    for (std::size_t i = 0; i < ROW_FIELDS; ++i) v[i] = number(f[i]);
    const double ghz = v[0] * o.unit;
    if (ghz < 0) throw TouchstoneError("negative frequency " + quoted_text(f[0]));
    // Frequencies must rise strictly, so a repeated one is refused as well. All checks come before
    // the first push_back, which keeps the three vectors equally long.
    if (!out.freq_ghz.empty() && ghz <= out.freq_ghz.back())
        throw TouchstoneError("frequency " + quoted_text(f[0]) + " is not above the one before");
    out.freq_ghz.push_back(ghz);
    out.s11.push_back(parameter(o.format, v[1], v[2]));
    out.s21.push_back(parameter(o.format, v[3], v[4]));
}

}  // namespace

TwoPort parse_s2p(std::string_view text, const std::function<void(std::string_view)>& echo) {
    // Rows that come before any option line are read with these defaults, GHz and magnitude with
    // angle.
    Options o;
    TwoPort out;
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view raw = strip(text.substr(0, nl));
        // Without a final newline the rest of the text was the last line, and the empty view ends
        // the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the one an editor shows.
        ++line_number;
        if (raw.empty()) continue;
        // The echo gets the trimmed line with its comment, before parsing, so a line that then
        // fails has already been passed on.
        if (echo) echo(raw);
        // A "!" starts a comment anywhere on a line.
        const std::string_view line = strip(raw.substr(0, raw.find('!')));
        if (line.empty()) continue;
        try {
            if (line.front() == '#') {
                o = option_line(line);
                continue;
            }
            data_row(line, o, out);
        } catch (const TouchstoneError& e) {
            throw TouchstoneError("line " + std::to_string(line_number) + ": " + e.what());
        }
    }
    if (out.freq_ghz.empty()) throw TouchstoneError("no data");
    return out;
}

TwoPort load_s2p(const std::filesystem::path& path, const std::function<void(std::string_view)>& echo) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw TouchstoneError("cannot read " + path.string());
    // Checked before anything is read, so an oversized file never gets loaded into memory.
    if (size > TOUCHSTONE_MAX_BYTES) throw TouchstoneError("file too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TouchstoneError("cannot read " + path.string());
    std::stringstream s;
    s << in.rdbuf();
    // The temporary string lives until the call returns, long enough for the views the parser
    // takes into it.
    return parse_s2p(s.str(), echo);
}

}  // namespace zn

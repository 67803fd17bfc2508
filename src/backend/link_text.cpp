/*
 * Stateless helpers that turn link text into numbers and words, and raw channel points into a
 * framed CdfSet; only parse_number rejects its input, by throwing.
 */
#include "backend/link_text.h"

#include "core/numeric.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace zn::backend {

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    return std::string(s.substr(b, e - b + 1));
}

std::string integer_text(double v) { return std::to_string(round_half_even_ll(v)); }

double parse_number(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars skips no leading blanks and stops at the first foreign character, so the end
    // check is what refuses "12x"; empty text fails as well.
    if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) throw MalformedNumberError("invalid number: '" + s + "'");
    return v;
}

std::vector<std::string> split_white(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string printable(std::string_view bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        // The backslash is escaped too, as \x5c, so a literal one can't be taken for the start of
        // an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

CdfSet frame_points(int channels, int n, const std::vector<double>& v, const std::vector<double>& c) {
    CdfSet out;
    out.channels = channels;
    out.m = n + 2;
    out.v.resize(static_cast<std::size_t>(channels * out.m));
    out.cdf.resize(out.v.size());
    for (int ch = 0; ch < channels; ++ch) {
        auto ov = out.v_row(ch);
        auto oc = out.cdf_row(ch);
        // Input rows hold n values, output rows n + 2: with n = 3 the points land at 1 to 3, the
        // ends at 0 and 4.
        const double* sv = v.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(n);
        const double* sc = c.data() + static_cast<std::size_t>(ch) * static_cast<std::size_t>(n);
        ov[0] = -1.1;
        ov[static_cast<std::size_t>(n) + 1] = 1.1;
        std::copy(sv, sv + n, ov.begin() + 1);
        std::copy(sc, sc + n, oc.begin() + 1);
        // The end points repeat the nearest measured CDF value; with n = 0 there is none to read,
        // so both become 0.
        oc[0] = n > 0 ? sc[0] : 0;
        oc[static_cast<std::size_t>(n) + 1] = n > 0 ? sc[n - 1] : 0;
    }
    return out;
}

}  // namespace zn::backend

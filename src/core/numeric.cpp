#include "core/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace zn {

double round_half_even(double x) {
    // nearbyint honours the current rounding mode, which is to-nearest-even
    // unless someone changed it; std::round would round halves away from 0.
    return std::nearbyint(x);
}

long long round_half_even_ll(double x) { return static_cast<long long>(std::nearbyint(x)); }

long long round_half_up_ll(double x) { return static_cast<long long>(std::floor(x + 0.5)); }

std::string fixed_text(double value, int decimals) {
    // to_chars with a precision converts the exact binary value and rounds
    // ties to even, independent of the locale.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc{}) return "nan";
    return std::string(buf, res.ptr);
}

std::string shortest_text(double value, bool float_suffix) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);  // e.g. "-1.2345e+03"
    const auto epos = sci.find('e');
    const int exp10 = std::stoi(sci.substr(epos + 1));
    std::string mant = sci.substr(0, epos);
    const bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;

    std::string out;
    if (neg) out.push_back('-');
    if (exp10 >= -4 && exp10 <= 15) {
        const int point = exp10 + 1;  // digits before the decimal point
        const int ndig = static_cast<int>(digits.size());
        if (point <= 0) {
            out.append("0.");
            out.append(static_cast<size_t>(-point), '0');
            out.append(digits);
        } else if (point >= ndig) {
            out.append(digits);
            out.append(static_cast<size_t>(point - ndig), '0');
            if (float_suffix) out.append(".0");
        } else {
            out.append(digits, 0, static_cast<size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<size_t>(point));
        }
    } else {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        out.append(ebuf);
    }
    return out;
}

double interp(double x, std::span<const double> xs, std::span<const double> ys) {
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return std::nan("");
    if (x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    // First index whose x exceeds the argument; its left neighbour starts the segment.
    const auto it = std::upper_bound(xs.begin(), xs.begin() + static_cast<long>(n), x);
    const size_t j = static_cast<size_t>(it - xs.begin());
    const double x0 = xs[j - 1], x1 = xs[j];
    if (x1 == x0) return ys[j];
    return ys[j - 1] + (ys[j] - ys[j - 1]) * (x - x0) / (x1 - x0);
}

void interp_sorted(std::span<const double> at, std::span<const double> xs, std::span<const double> ys,
                   std::span<double> out) {
    const size_t n = std::min(xs.size(), ys.size());
    size_t j = 0;  // first index whose x exceeds the query point
    for (size_t i = 0; i < at.size(); ++i) {
        const double x = at[i];
        if (n == 0) {
            out[i] = std::nan("");
            continue;
        }
        if (x <= xs[0]) {
            out[i] = ys[0];
            continue;
        }
        if (x >= xs[n - 1]) {
            out[i] = ys[n - 1];
            continue;
        }
        while (j < n && xs[j] <= x) ++j;
        const double x0 = xs[j - 1], x1 = xs[j];
        out[i] = x1 == x0 ? ys[j] : ys[j - 1] + (ys[j] - ys[j - 1]) * (x - x0) / (x1 - x0);
    }
}

double percentile_inplace(std::span<double> values, double p) {
    if (values.empty()) return std::nan("");
    const double pos = p / 100.0 * static_cast<double>(values.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(pos));
    const size_t hi = std::min(lo + 1, values.size() - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<long>(lo), values.end());
    const double vlo = values[lo];
    double vhi = vlo;
    if (hi != lo) vhi = *std::min_element(values.begin() + static_cast<long>(lo) + 1, values.end());
    return vlo + (vhi - vlo) * (pos - static_cast<double>(lo));
}

double percentile(std::span<const double> values, double p) {
    std::vector<double> copy(values.begin(), values.end());
    return percentile_inplace(copy, p);
}

}  // namespace zn

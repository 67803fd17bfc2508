#include "core/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace zn {

double round_half_even(double x) {
    // nearbyint honours the current rounding mode, which is to-nearest-even
    // unless someone changed it; std::round would round halves away from 0.
    return std::nearbyint(x);
}

namespace {

// A whole-number double as long long without undefined conversions: 2^63
// itself does not fit, so the upper test is strict.
long long saturate(double whole) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(whole)) return 0;
    if (whole >= kLimit) return std::numeric_limits<long long>::max();
    if (whole < -kLimit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(whole);
}

}  // namespace

long long round_half_even_ll(double x) { return saturate(std::nearbyint(x)); }

int round_half_even_int(double x) {
    return static_cast<int>(
        std::clamp<long long>(round_half_even_ll(x), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

long long round_half_up_ll(double x) { return saturate(std::floor(x + 0.5)); }

std::optional<long long> checked_integer(double x, long long lo, long long hi) {
    if (!std::isfinite(x)) return std::nullopt;
    const double r = std::nearbyint(x);
    // Compared as doubles first, so nothing out of range is ever converted.
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return std::nullopt;
    const long long v = saturate(r);
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

std::string trigger_rate_text(double r) {
    if (r > 0.9) return fixed_text(r, 2) + " Mtrig/s";
    if (r > 0.0009) return fixed_text(1000 * r, 2) + " ktrig/s";
    return fixed_text(1e6 * r, 2) + " trig/s";
}

std::string format_english(int n) {
    static const char* const words[] = {"zero",  "one",  "two", "three",  "four",   "five",     "six",     "seven",
                                        "eight", "nine", "ten", "eleven", "twelve", "thirteen", "fourteen"};
    if (n >= 0 && n <= 14) return words[n];
    return std::to_string(n);
}

std::string fixed_text(double value, int decimals) {
    // to_chars with a precision converts the exact binary value and rounds
    // ties to even, independent of the locale.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc{}) return "nan";
    return std::string(buf, res.ptr);
}

char* shortest_chars(char* out, double value, bool float_suffix) {
    auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    if (std::isnan(value)) {
        put("nan");
        return out;
    }
    if (std::isinf(value)) {
        put(value > 0 ? "inf" : "-inf");
        return out;
    }
    const double magnitude = std::abs(value);
    if (magnitude >= 1e-4 && magnitude < 1e16) {
        // Decimal exponents -4..15: the shortest positional text directly.
        char* end = std::to_chars(out, out + SHORTEST_MAX, value, std::chars_format::fixed).ptr;
        if (float_suffix && std::find(out, end, '.') == end) {
            *end++ = '.';
            *end++ = '0';
        }
        return end;
    }
    char sci[40];  // e.g. "-1.2345e+03"
    const char* const sci_end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char* p = sci;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[24];
    int ndig = 0;
    for (; p < sci_end && *p != 'e'; ++p)
        if (*p != '.') digits[ndig++] = *p;
    int exp10 = 0;
    std::from_chars(p + 1 + (p[1] == '+'), sci_end, exp10);
    const std::string_view all(digits, static_cast<std::size_t>(ndig));
    if (exp10 >= -4 && exp10 <= 15) {
        const int point = exp10 + 1;  // digits before the decimal point
        if (point <= 0) {
            put("0.");
            for (int i = 0; i < -point; ++i) *out++ = '0';
            put(all);
        } else if (point >= ndig) {
            put(all);
            for (int i = 0; i < point - ndig; ++i) *out++ = '0';
            if (float_suffix) put(".0");
        } else {
            put(all.substr(0, static_cast<std::size_t>(point)));
            *out++ = '.';
            put(all.substr(static_cast<std::size_t>(point)));
        }
    } else {
        *out++ = digits[0];
        if (ndig > 1) {
            *out++ = '.';
            put(all.substr(1));
        }
        *out++ = 'e';
        *out++ = exp10 < 0 ? '-' : '+';
        const int e = std::abs(exp10);
        if (e < 10) *out++ = '0';
        out = std::to_chars(out, out + 4, e).ptr;
    }
    return out;
}

std::string shortest_text(double value, bool float_suffix) {
    char buf[SHORTEST_MAX];
    return std::string(buf, shortest_chars(buf, value, float_suffix));
}

namespace {

// interp() around its segment search.
template <class Search>
double interp_with(double x, std::span<const double> xs, std::span<const double> ys, Search search) {
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0 || std::isnan(x)) return std::nan("");
    if (x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    // Here xs[0] < x < xs[n - 1], so n >= 2. The search runs over the inner
    // entries only: whatever they hold (NaN included), the segment found is
    // [j - 1, j] with 1 <= j <= n - 1.
    const size_t j = search(xs.first(n));
    const double x0 = xs[j - 1], x1 = xs[j];
    if (x == x0) return ys[j - 1];  // a point's own value, whatever its neighbour holds
    if (x1 == x0) return ys[j];
    return ys[j - 1] + (ys[j] - ys[j - 1]) * (x - x0) / (x1 - x0);
}

}  // namespace

double interp(double x, std::span<const double> xs, std::span<const double> ys) {
    return interp_with(x, xs, ys, [x](std::span<const double> t) {
        return static_cast<size_t>(std::upper_bound(t.begin() + 1, t.end() - 1, x) - t.begin());
    });
}

size_t segment_near(double x, std::span<const double> xs, size_t near) {
    // The first j in [1, n - 1] with x < xs[j], taking that as true at n - 1:
    // found by doubling steps away from the guess, then bisecting the last step.
    const size_t n = xs.size();
    const auto above = [&](size_t k) { return k >= n - 1 || x < xs[k]; };
    size_t j = std::clamp<size_t>(near, 1, n - 1);
    size_t lo, hi;  // the answer is in (lo, hi]
    if (above(j)) {
        hi = j;
        size_t step = 1;
        while (hi > 1 && above(hi - std::min(step, hi - 1))) {
            hi -= std::min(step, hi - 1);
            step *= 2;
        }
        lo = hi > 1 ? hi - std::min(step, hi - 1) : 0;
    } else {
        lo = j;
        size_t step = 1;
        while (!above(std::min(lo + step, n - 1))) {
            lo += step;
            step *= 2;
        }
        hi = std::min(lo + step, n - 1);
    }
    return static_cast<size_t>(
        std::upper_bound(xs.begin() + static_cast<long>(lo) + 1, xs.begin() + static_cast<long>(hi), x) - xs.begin());
}

double interp_near(double x, std::span<const double> xs, std::span<const double> ys, size_t& near) {
    return interp_with(x, xs, ys, [x, &near](std::span<const double> t) { return near = segment_near(x, t, near); });
}

void interp_sorted(std::span<const double> at, std::span<const double> xs, std::span<const double> ys,
                   std::span<double> out) {
    const size_t n = std::min(xs.size(), ys.size());
    size_t j = 1;  // right end of the current segment, kept within 1..n-1
    for (size_t i = 0; i < at.size(); ++i) {
        const double x = at[i];
        if (n == 0 || std::isnan(x)) {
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
        while (j < n - 1 && xs[j] <= x) ++j;
        const double x0 = xs[j - 1], x1 = xs[j];
        if (x == x0)
            out[i] = ys[j - 1];  // a point's own value, whatever its neighbour holds
        else
            out[i] = x1 == x0 ? ys[j] : ys[j - 1] + (ys[j] - ys[j - 1]) * (x - x0) / (x1 - x0);
    }
}

namespace {

// The voltage at level q once j is the first index whose CDF value reaches it
// (j == n: none does).
double crossing(double q, std::size_t j, std::size_t n, std::span<const double> cdf, std::span<const double> volts) {
    if (j == 0) return volts[0];
    if (j == n) return volts[n - 1];
    const double c0 = cdf[j - 1], c1 = cdf[j];
    if (std::isnan(c0)) return volts[j];
    // c0 < q <= c1, so the step is positive.
    return volts[j - 1] + (volts[j] - volts[j - 1]) * (q - c0) / (c1 - c0);
}

}  // namespace

double cdf_quantile(double q, std::span<const double> cdf, std::span<const double> volts) {
    const size_t n = std::min(cdf.size(), volts.size());
    if (n == 0 || std::isnan(q)) return std::nan("");
    size_t j = 0;
    while (j < n && !(cdf[j] >= q)) ++j;  // NaN never reaches q
    return crossing(q, j, n, cdf, volts);
}

void cdf_quantiles(std::span<const double> levels, std::span<const double> cdf, std::span<const double> volts,
                   std::span<double> out) {
    const size_t n = std::min(cdf.size(), volts.size());
    // A value that reaches a level reaches every lower one, so the first
    // index reaching the next level lies at or after this one's.
    size_t j = 0;
    for (size_t k = 0; k < levels.size(); ++k) {
        const double q = levels[k];
        if (n == 0 || std::isnan(q)) {
            out[k] = std::nan("");
            continue;
        }
        while (j < n && !(cdf[j] >= q)) ++j;
        out[k] = crossing(q, j, n, cdf, volts);
    }
}

double percentile_inplace(std::span<double> values, double p) {
    if (values.empty() || std::isnan(p)) return std::nan("");
    // Sorting NaN breaks the ordering the selection relies on.
    for (double v : values)
        if (std::isnan(v)) return std::nan("");
    p = std::clamp(p, 0.0, 100.0);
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

double normal_quantile_rough(double p) {
    if (std::isnan(p) || p < 0 || p > 1) return std::nan("");
    if (p == 0) return -HUGE_VAL;
    if (p == 1) return HUGE_VAL;
    // Acklam's rational approximation (relative error 1.2e-9).
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01, -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log1p(-p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    return x;
}

double normal_cdf(double z) {
    if (z < -8.3) return 0;
    if (z > 8.3) return 1;
    return 0.5 * std::erfc(-z * M_SQRT1_2);
}

double normal_sf(double z) { return normal_cdf(-z); }

double normal_pdf(double z) { return std::isfinite(z) ? std::exp(-z * z / 2) / std::sqrt(2 * M_PI) : 0.0; }

double normal_quantile(double p) {
    const double x = normal_quantile_rough(p);
    if (!std::isfinite(x)) return x;
    // One Halley step on erfc brings it to full precision. The error of
    // Phi(x) against p, from the side where it is small.
    const double e = x < 0 ? 0.5 * std::erfc(-x / std::sqrt(2.0)) - p : (1 - p) - 0.5 * std::erfc(x / std::sqrt(2.0));
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

}  // namespace zn

#pragma once
// Channels built from plain arrays for the measurement tests.

#include "core/sample_layout.h"
#include "measurements/functions.h"

#include <functional>
#include <memory>
#include <vector>

namespace zn::meas::testing {

// t = first + i * step for i in [0, n).
inline std::vector<double> axis(std::size_t n, double step, double first = 0) {
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = first + static_cast<double>(i) * step;
    return t;
}

inline std::vector<double> sampled(const std::vector<double>& t, const std::function<double(double)>& f) {
    std::vector<double> y(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) y[i] = f(t[i]);
    return y;
}

// A vector trace of a reference: its own times and values, no statistics.
inline MeasuredChannel vector_trace(std::vector<double> t, std::vector<double> y) {
    MeasuredChannel c;
    c.index = 8;
    c.pseudo = true;
    c.vector = true;
    c.times = std::move(t);
    c.values = std::move(y);
    return c;
}

// Per-point statistics of an instrument channel.
struct PointStats {
    double n = 0;  // valid queries; 0: no data
    double x = 0, x2 = 0, q05 = 0, q95 = 0;
    std::vector<double> v, cdf;  // the queries (raw V) and their CDF values
};

// An instrument channel over `t` with statistics; values: the trace.
inline MeasuredChannel instrument(std::vector<double> t, std::vector<double> y, const std::vector<PointStats>& points,
                                  bool vector = false, double attenuation = 1) {
    const std::size_t N = points.size();
    // Five fields per point, then the query rows.
    auto storage = std::make_shared<std::vector<double>>(5 * N + 2 * N * VT_QUERIES, 0.0);
    auto& s = *storage;
    for (std::size_t i = 0; i < N; ++i) {
        const PointStats& p = points[i];
        s[i] = p.n;
        s[N + i] = p.x;
        s[2 * N + i] = p.x2;
        s[3 * N + i] = p.q95;
        s[4 * N + i] = p.q05;
        for (std::size_t q = 0; q < p.v.size() && q < VT_QUERIES; ++q) {
            s[5 * N + i * VT_QUERIES + q] = p.v[q];
            s[5 * N + N * VT_QUERIES + i * VT_QUERIES + q] = p.cdf[q];
        }
    }
    MultivalRecord r;
    r.N = N;
    r.n = {s.data(), 1, N};
    r.x_moment = {s.data() + N, 1, N};
    r.x2_moment = {s.data() + 2 * N, 1, N};
    r.trace95 = {s.data() + 3 * N, 1, N};
    r.trace05 = {s.data() + 4 * N, 1, N};
    r.v = s.data() + 5 * N;
    r.cdf = s.data() + 5 * N + N * VT_QUERIES;
    r.storage = storage;
    MeasuredChannel c;
    c.index = 0;
    c.vector = vector;
    c.attenuation = attenuation;
    c.times = std::move(t);
    c.values = std::move(y);
    c.stats = r;
    return c;
}

// Every point measured (one query), no distribution: a vector trace of an instrument channel.
inline MeasuredChannel instrument_trace(std::vector<double> t, std::vector<double> y) {
    std::vector<PointStats> points(t.size());
    for (PointStats& p : points) p.n = 1;
    return instrument(std::move(t), std::move(y), points, true);
}

inline MeasurementArgs args(const MeasuredChannel& c, const MeasuredChannel* ref = nullptr) {
    return MeasurementArgs{c, ref, std::nullopt, std::nullopt};
}

}  // namespace zn::meas::testing

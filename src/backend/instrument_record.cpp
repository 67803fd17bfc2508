/*
 * Points a record straight into the mapped cache, copying no samples, so it must not outlive that
 * mapping.
 */
#include "backend/instrument_record.h"

namespace zn::backend {

MultivalRecord instrument_record(const SampleCache& cache, int c, std::size_t N) {
    // Consecutive time points lie VT_QUERIES doubles apart, so element t is stat(c, t, f).
    auto field = [&](int f) { return StridedView{&cache.stat(c, 0, f), VT_QUERIES, N}; };
    MultivalRecord r;
    r.N = N;
    r.n = field(stat::N);
    r.x_moment = field(stat::X_MOMENT);
    r.x2_moment = field(stat::X2_MOMENT);
    r.trace95 = field(stat::Q95);
    r.trace05 = field(stat::Q05);
    r.v = cache.column(plane::V, c, 0);
    r.cdf = cache.column(plane::CDF, c, 0);
    r.levels = &cache.stat(c, 0, stat::LEVELS);
    return r;
}

}  // namespace zn::backend

/*
 * Rebuilds a statistics record from a stored multi-valued reference, and keeps running extremes
 * for min/max hold. The rebuild picks the nearest stored row for each requested time, then derives
 * moments and quantiles from the copied rows. All its arrays share one heap block that the record
 * owns through a shared pointer, so its views stay valid while a copy of the record lives. The
 * hold state belongs to the caller and is passed in again on every update.
 */
#include "core/channel_data.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zn {

MultivalRecord remap_multivalued(const std::vector<double>& stored_times, const MultiValuedData& stored,
                                 const std::vector<double>& ts, double shift_s, bool flag) {
    const std::size_t S = std::min(stored_times.size(), stored.n.size());
    const std::size_t N = ts.size();
    const std::size_t cols = std::min<std::size_t>(stored.columns, VT_QUERIES);
    bool any = false;
    for (std::size_t j = 0; j < S; ++j) any |= stored.n[j] != 0;
    if (S == 0 || !any) throw std::runtime_error("reference holds no data");

    std::vector<double> shifted(S);
    // Stored times are in ns and the shift in seconds: a shift of 2e-9 moves a point at 10 ns to 8
    // ns.
    for (std::size_t j = 0; j < S; ++j) shifted[j] = stored_times[j] - shift_s * 1e9;
    const double first = *std::min_element(shifted.begin(), shifted.end());
    const double last = *std::max_element(shifted.begin(), shifted.end());

    // One block: n, v, cdf, the two moments, three quantiles.
    auto storage = std::make_shared<std::vector<double>>(N * (6 + 2 * VT_QUERIES), 0.0);
    double* n = storage->data();
    double* v = n + N;
    double* cdf = v + N * VT_QUERIES;
    double* xm = cdf + N * VT_QUERIES;
    double* x2m = xm + N;
    double* q95 = x2m + N;
    double* q50 = q95 + N;
    double* q05 = q50 + N;

    for (std::size_t t = 0; t < N; ++t) {
        // Nearest stored point, the first one on a tie.
        std::size_t best = 0;
        double best_d = INFINITY;
        for (std::size_t j = 0; j < S; ++j) {
            const double d = std::abs(shifted[j] - ts[t]);
            if (d < best_d) {
                best_d = d;
                best = j;
            }
        }
        // Outside the stored span the count is 0, so the quantiles keep the block's initial zeros.
        // The nearest row is copied all the same, and the moments are computed from it.
        n[t] = (ts[t] < first || ts[t] > last) ? 0.0 : stored.n[best];
        std::copy_n(stored.v.begin() + static_cast<long>(best * stored.columns), cols, v + t * VT_QUERIES);
        std::copy_n(stored.cdf.begin() + static_cast<long>(best * stored.columns), cols, cdf + t * VT_QUERIES);
    }

    const long long M =
        std::clamp<long long>(round_half_even_ll(*std::max_element(stored.n.begin(), stored.n.end())), 0, VT_QUERIES);
    for (std::size_t t = 0; t < N; ++t) {
        const double* vr = v + t * VT_QUERIES;
        const double* cr = cdf + t * VT_QUERIES;
        double A = 0, B = 0;
        for (long long k = 0; k + 1 < M; ++k) {
            const double dv = vr[k + 1] - vr[k];
            A += 0.5 * (cr[k] + cr[k + 1]) * dv;
            B += 0.5 * (vr[k] * cr[k] + vr[k + 1] * cr[k + 1]) * dv;
        }
        if (M > 0) {
            // Integration by parts: the mean is the last voltage times its CDF value, less the
            // area under the CDF. Voltages 0 and 1 with CDF 0 and 1 give 1 - 0.5 = 0.5.
            // Probability already present at the first voltage counts as sitting there.
            xm[t] = vr[M - 1] * cr[M - 1] - A;
            x2m[t] = vr[M - 1] * vr[M - 1] * cr[M - 1] - 2 * B;
        }
        const long long nt = std::clamp<long long>(round_half_even_ll(n[t]), 0, VT_QUERIES);
        if (nt > 0) {
            const std::span<const double> ys(vr, static_cast<std::size_t>(nt)), cs(cr, static_cast<std::size_t>(nt));
            q95[t] = cdf_quantile(0.95, cs, ys);
            q50[t] = cdf_quantile(0.5, cs, ys);
            q05[t] = cdf_quantile(0.05, cs, ys);
        }
    }

    MultivalRecord r;
    r.N = N;
    r.n = StridedView{n, 1, N};
    r.v = v;
    r.cdf = cdf;
    r.x_moment = StridedView{xm, 1, N};
    r.x2_moment = StridedView{x2m, 1, N};
    r.trace95 = StridedView{q95, 1, N};
    r.trace = StridedView{q50, 1, N};
    r.trace05 = StridedView{q05, 1, N};
    r.flag = flag;
    // Moving the shared pointer leaves the vector where it is, so the raw pointers set above still
    // hold.
    r.storage = std::move(storage);
    return r;
}

void update_minmax(std::optional<MinMaxState>& state, bool hold_on, const ChannelData& data, double n_sweeps) {
    if (!hold_on) {
        state.reset();
        return;
    }
    if (!state || n_sweeps < 2) {
        state = MinMaxState{data.times, data.values, data.values};
        return;
    }
    if (data.times.size() != state->times.size()) {
        // A changed axis only drops the state; the next call seeds it again from its own values.
        state.reset();
        return;
    }
    for (std::size_t i = 0; i < data.times.size(); ++i) {
        // The tolerance is mostly relative: at 20 ns a point may move by about 0.0002 ns before
        // the hold restarts.
        if (std::abs(data.times[i] - state->times[i]) > 1e-8 + 1e-5 * std::abs(state->times[i])) {
            state.reset();
            return;
        }
    }
    const std::size_t n = std::min(data.values.size(), state->min.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double v = data.values[i];
        // A NaN on one side yields the other side.
        double& lo = state->min[i];
        double& hi = state->max[i];
        if (std::isnan(lo) || v < lo) lo = std::isnan(v) ? lo : v;
        if (std::isnan(hi) || v > hi) hi = std::isnan(v) ? hi : v;
    }
}

}  // namespace zn

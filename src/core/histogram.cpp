/*
 * Turns voltages into the strip's histogram by one of two routes. Sampled values go straight
 * through vector_histogram. CDFs are interpolated at the edges from bin_edges, summed over time
 * points by add_cdf_at_edges, and only then differenced by bins_from_edges. Either result can go
 * to histogram_bytes for display.
 */
#include "core/histogram.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>

namespace zn {

std::vector<std::size_t> halved_indices(std::size_t count) {
    std::vector<std::size_t> idx(count);
    for (std::size_t i = 0; i < count; ++i) idx[i] = i;
    // Each pass keeps the even positions, so index 0 stays and the spacing doubles: 2500 indices
    // become 1250, then 625, namely 0, 4, ... 2496.
    while (idx.size() > 1000) {
        std::vector<std::size_t> half;
        half.reserve((idx.size() + 1) / 2);
        for (std::size_t i = 0; i < idx.size(); i += 2) half.push_back(idx[i]);
        idx = std::move(half);
    }
    return idx;
}

std::vector<double> vector_histogram(std::span<const double> values, double lo, double hi) {
    std::vector<double> bins(N_HIST, 0.0);
    const double dx = (hi - lo) / N_HIST;
    // Written as a negation so that a NaN bound gives empty bins too, as hi <= lo does.
    if (!(dx > 0)) return bins;
    auto centre = [&](int k) { return lo + (k + 0.5) * dx; };
    for (std::size_t j = 0; j + 1 < values.size(); ++j) {
        double p = values[j], q = values[j + 1];
        if (std::isnan(p) || std::isnan(q)) continue;
        if (p > q) std::swap(p, q);
        // With lo 0, hi 256 and a segment from 2.2 to 4.7, w is 0.4 and bins 2 to 4 (centres 2.5
        // to 4.5) each get it.
        const double w = 1 / std::max(q - p, dx);
        // Bins whose centre c satisfies p <= c < q.
        const int first = std::max(0, static_cast<int>(std::ceil((p - lo) / dx - 0.5)));
        const int last = std::min(N_HIST - 1, static_cast<int>(std::ceil((q - lo) / dx - 0.5)) - 1);
        bool any = false;
        for (int k = first; k <= last; ++k) {
            const double c = centre(k);
            // Tested again on the centre itself, since rounding in the divisions above can let in
            // a bin too many.
            if (p <= c && c < q) {
                bins[static_cast<std::size_t>(k)] += w;
                any = true;
            }
        }
        // Reached when the segment lies between two centres, has no length, or falls outside the
        // range; the clamp then picks an end bin.
        if (!any) {
            // The nearest centre to the middle, the lower one on a tie.
            const double mid = 0.5 * (p + q);
            const double pos = (mid - lo) / dx - 0.5;
            int k = static_cast<int>(std::floor(pos));
            if (pos - k > 0.5) ++k;
            bins[static_cast<std::size_t>(std::clamp(k, 0, N_HIST - 1))] += w;
        }
    }
    return bins;
}

std::vector<double> bin_edges(double lo, double hi) {
    std::vector<double> edges(N_HIST + 1);
    for (int e = 0; e <= N_HIST; ++e) edges[static_cast<std::size_t>(e)] = lo + (hi - lo) * e / N_HIST;
    return edges;
}

void add_cdf_at_edges(std::span<const double> v, std::span<const double> cdf, std::span<const double> edges,
                      std::vector<double>& summed) {
    // Clamped linear interpolation at ascending edges, walked segment by
    // segment: this runs for every channel and point of the strip.
    const std::size_t E = edges.size(), n = std::min(v.size(), cdf.size());
    summed.resize(E, 0.0);
    if (n == 0) return;
    std::size_t e = 0;
    for (; e < E && edges[e] <= v[0]; ++e) summed[e] += cdf[0];
    // e never moves back, so each edge is added to once. An edge equal to v1 is left to a later
    // segment or the final loop. With v 0, 1, 3 and cdf 0, 0.2, 1, edge 2 gets 0.2 + 0.4 * 1 =
    // 0.6.
    for (std::size_t j = 0; j + 1 < n && e < E; ++j) {
        const double v0 = v[j], v1 = v[j + 1];
        if (!(v1 > v0)) continue;  // an empty segment covers no edge
        const double c0 = cdf[j], k = (cdf[j + 1] - c0) / (v1 - v0);
        for (; e < E && edges[e] < v1; ++e) summed[e] += c0 + k * (edges[e] - v0);
    }
    for (; e < E; ++e) summed[e] += cdf[n - 1];
}

std::vector<double> bins_from_edges(const std::vector<double>& summed) {
    std::vector<double> bins(N_HIST, 0.0);
    if (summed.size() < N_HIST + 1) return bins;
    for (int k = 0; k < N_HIST; ++k)
        bins[static_cast<std::size_t>(k)] =
            summed[static_cast<std::size_t>(k) + 1] - summed[static_cast<std::size_t>(k)];
    return bins;
}

std::vector<unsigned char> histogram_bytes(const std::vector<double>& bins) {
    // The floor keeps all-zero bins from dividing by zero.
    double peak = 0.001;
    for (double b : bins)
        if (std::isfinite(b)) peak = std::max(peak, b);
    std::vector<unsigned char> out(bins.size());
    for (std::size_t k = 0; k < bins.size(); ++k) {
        const double v = std::isfinite(bins[k]) ? std::clamp(bins[k] / peak, 0.0, 1.0) : 0.0;
        // The cast truncates, so 1 becomes 255 and 0.5 becomes 127.
        out[k] = static_cast<unsigned char>(255.9 * v);
    }
    return out;
}

}  // namespace zn

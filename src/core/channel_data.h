#pragma once
// Channel data beyond the raw cache: the statistics record of a channel
// (views of the cache, or rebuilt from a stored multi-valued reference) and
// the min/max hold state.

#include "core/sample_layout.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace zn {

// A stored multi-valued trace: per time point a valid-query count and rows of
// query voltages and CDF values.
struct MultiValuedData {
    std::vector<double> n;
    std::size_t columns = 0;  // at most VT_QUERIES
    std::vector<double> v;    // n.size() x columns
    std::vector<double> cdf;  // n.size() x columns
};

// (times in ns, values in V) or, for a multi-valued pseudo channel, times and
// the multi-valued rows.
struct ChannelData {
    std::vector<double> times;
    std::vector<double> values;
    std::shared_ptr<const MultiValuedData> multi;
};

// The statistics record ("multival_data"): N time points; v and cdf rows of
// VT_QUERIES entries each.
struct MultivalRecord {
    std::size_t N = 0;
    StridedView n, x_moment, x2_moment, trace95, trace05;
    std::optional<StridedView> trace;  // pseudo channels only
    const double* v = nullptr;
    const double* cdf = nullptr;
    // Each point's level model, VT_QUERIES apart (instrument channels only).
    const double* levels = nullptr;
    double scale = 0.03;
    std::optional<bool> flag;                            // pseudo channels only
    std::shared_ptr<const std::vector<double>> storage;  // owns a rebuilt record's arrays

    const double* v_row(std::size_t t) const { return v + t * VT_QUERIES; }
    const double* cdf_row(std::size_t t) const { return cdf + t * VT_QUERIES; }
    const double* levels_row(std::size_t t) const { return levels ? levels + t * VT_QUERIES : nullptr; }
};

// The record of a multi-valued reference re-mapped onto the axis `ts` (ns),
// its stored times shifted by -shift_s. Throws std::runtime_error when every
// stored count is zero (no data).
MultivalRecord remap_multivalued(const std::vector<double>& stored_times, const MultiValuedData& stored,
                                 const std::vector<double>& ts, double shift_s, bool flag);

// Running per-point minimum and maximum of a channel's values.
struct MinMaxState {
    std::vector<double> times;
    std::vector<double> min, max;
};

// One frame of min/max hold: restarts until two sweeps have completed and
// whenever the time axis changes.
void update_minmax(std::optional<MinMaxState>& state, bool hold_on, const ChannelData& data, double n_sweeps);

}  // namespace zn

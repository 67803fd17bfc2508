#pragma once
// The sample cache: the array of doubles shaped (5, C, H_RESOLUTION,
// VT_QUERIES) that both processes map. Planes 0-2 hold each point's CDF slot,
// plane 3 its statistics, plane 4 the control plane of settings and status.
// This is only a view; the memory belongs to a SharedBlock.

#include "core/sample_layout.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace zn::backend {

using zn::H_RESOLUTION;
using zn::StridedView;
using zn::VT_QUERIES;
inline constexpr int N_PLANES = 5;

namespace plane {
inline constexpr int V = 0;      // query voltages
inline constexpr int CDF = 1;    // CDF values
inline constexpr int PDF = 2;    // densities
inline constexpr int STATS = 3;  // statistics fields
inline constexpr int CTL = 4;    // control plane
}  // namespace plane

// Fields of the statistics plane.
namespace stat {
inline constexpr int N = 0;
inline constexpr int TRACE = 1;
inline constexpr int PDF_MAX = 2;
inline constexpr int CLIP_LOW = 3;
inline constexpr int CLIP_HIGH = 4;
inline constexpr int NOISE = 5;
// The point's level model (measurements/level_model), LEVEL_FIELDS values.
inline constexpr int LEVELS = 6;
inline constexpr int Q05 = 252;
inline constexpr int Q95 = 253;
inline constexpr int X2_MOMENT = 254;
inline constexpr int X_MOMENT = 255;
}  // namespace stat

// A control-plane cell [row, i, j].
struct Cell {
    int row, i, j;
};

namespace cell {
inline constexpr Cell T{0, 0, 0};
inline constexpr Cell TRIGGER_LEVEL{1, 0, 0};
inline constexpr Cell TRIGGER_EDGE{1, 0, 1};
inline constexpr Cell TRIGGER_HOLDOFF{1, 0, 2};
inline constexpr Cell NMIN{1, 0, 3};
inline constexpr Cell NMAX{1, 0, 4};
inline constexpr Cell K{1, 0, 5};
inline constexpr Cell TRIGGERING{1, 1, 0};
inline constexpr Cell RUN{1, 1, 1};
inline constexpr Cell SWEEP_INDEX{1, 1, 2};
inline constexpr Cell ALIVE{1, 1, 3};
// Counted up by the sampler on every loop pass and while it waits for the
// link, so the GUI can tell a stalled sampler from a busy one.
inline constexpr Cell HEARTBEAT{1, 1, 4};
// 1 while the link to the instrument is lost and being searched for.
inline constexpr Cell LINK_LOST{1, 1, 5};
// When the instrument last gave a complete answer (or the sampler last had
// nothing to ask of it), in steady_seconds().
inline constexpr Cell LAST_ANSWER{1, 1, 6};
inline constexpr Cell TRIGGER_RATE{1, 1, 7};
inline constexpr Cell EARLIEST_DELAY{1, 1, 8};
inline constexpr Cell SWEEP_COUNT{1, 1, 9};
inline constexpr Cell FIRMWARE_REVISION{1, 2, 0};
inline constexpr Cell SERIAL_NUMBER{1, 2, 1};
inline constexpr Cell FAST_MODE{1, 2, 2};
inline constexpr Cell UPDATE_STATUS{1, 2, 128};  // 8 cells
inline constexpr Cell time(int t) { return {0, t, 1}; }
inline constexpr Cell dc_offset(int c) { return {1, 3, c}; }
inline constexpr Cell acq_low(int ch) { return {2, ch, 0}; }
inline constexpr Cell acq_high(int ch) { return {2, ch, 1}; }
inline constexpr Cell display_low(int ch) { return {2, ch, 2}; }
inline constexpr Cell display_high(int ch) { return {2, ch, 3}; }
inline constexpr Cell enabled(int ch) { return {2, ch, 4}; }
inline constexpr Cell auto_q10(int c) { return {3, c, 0}; }
inline constexpr Cell auto_q90(int c) { return {3, c, 1}; }
}  // namespace cell

// Seconds on the system's monotonic clock, the same in both processes.
inline double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class SampleCache {
public:
    SampleCache() = default;
    SampleCache(double* data, int channels) : _data(data), _channels(channels) {}

    static constexpr std::size_t elements(int channels) {
        return static_cast<std::size_t>(N_PLANES) * static_cast<std::size_t>(channels) * H_RESOLUTION * VT_QUERIES;
    }
    static constexpr std::size_t bytes(int channels) { return elements(channels) * sizeof(double); }

    int channels() const { return _channels; }
    double* data() const { return _data; }
    explicit operator bool() const { return _data != nullptr; }

    std::size_t offset(int p, int c, int t, int q) const {
        return ((static_cast<std::size_t>(p) * static_cast<std::size_t>(_channels) + static_cast<std::size_t>(c)) *
                    H_RESOLUTION +
                static_cast<std::size_t>(t)) *
            VT_QUERIES +
            static_cast<std::size_t>(q);
    }
    double& at(int p, int c, int t, int q) const { return _data[offset(p, c, t, q)]; }
    // The VT_QUERIES entries of plane p at (c, t).
    double* column(int p, int c, int t) const { return _data + offset(p, c, t, 0); }
    double& stat(int c, int t, int field) const { return at(plane::STATS, c, t, field); }

    // Control cells: one aligned 8-byte access each, never torn, never cached
    // in a register across a poll.
    double get(Cell k) const { return ref(k).load(std::memory_order_relaxed); }
    void set(Cell k, double v) const { ref(k).store(v, std::memory_order_relaxed); }
    double& cell(Cell k) const { return at(plane::CTL, k.row, k.i, k.j); }

    // A point's count is written last with release ordering and read with
    // acquire ordering, so a reader that sees n > 0 sees the whole point.
    double n(int c, int t) const {
        return std::atomic_ref<double>(stat(c, t, stat::N)).load(std::memory_order_acquire);
    }
    void publish_n(int c, int t, double n) const {
        std::atomic_ref<double>(stat(c, t, stat::N)).store(n, std::memory_order_release);
    }

    // Number of time points of the axis, clamped to the cache.
    int T() const;
    double time(int t) const { return get(cell::time(t)); }
    int sweep_index() const;

private:
    std::atomic_ref<double> ref(Cell k) const { return std::atomic_ref<double>(cell(k)); }
    double* _data = nullptr;
    int _channels = 0;
};

}  // namespace zn::backend

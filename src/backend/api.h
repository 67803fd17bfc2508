#pragma once
// The GUI process's side of the acquisition engine: creates the sample cache,
// starts the sampler process, turns settings into control cells and events,
// and hands newly measured columns to the display.

#include "backend/child_process.h"
#include "backend/events.h"
#include "backend/sample_cache.h"
#include "backend/shared_block.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zn::backend {

class Sampler;  // the second process's loop; the GUI holds it only to start it

// The columns measured since the previous call. Counts, voltages, CDF values,
// densities and bounds read through to the shared block (a later write by the
// sampler shows); the trace and noise values are copies.
struct UpdateRecord {
    int start = 0;
    int m = 0;
    int channels = 0;
    SampleCache cache;

    double n(int c, int j) const { return cache.n(c, start + j); }
    const double* v(int c, int j) const { return cache.column(plane::V, c, start + j); }
    const double* cdf(int c, int j) const { return cache.column(plane::CDF, c, start + j); }
    const double* pdf(int c, int j) const { return cache.column(plane::PDF, c, start + j); }
    double bounds(int c, int k) const { return cache.get(k == 0 ? cell::display_low(c) : cell::display_high(c)); }

    std::vector<double> trace;                 // channels x m, NaN where n is 0
    std::vector<double> trace_noise;           // channels x m, NaN where n is 0
    std::vector<double> scale;                 // per channel
    std::array<std::vector<bool>, 2> clipped;  // [0] below, [1] above; per channel

    double trace_at(int c, int j) const { return trace[static_cast<std::size_t>(c * m + j)]; }
    double noise_at(int c, int j) const { return trace_noise[static_cast<std::size_t>(c * m + j)]; }
};

// Probability per voltage bin over the whole axis for one channel.
struct FullPdf {
    std::vector<double> ts;       // T times, ns
    std::vector<double> centres;  // 1024 bin centres, V
    std::vector<double> rows;     // T x 1024
};

struct CdfViews {
    int T = 0;
    SampleCache cache;
    double n(int c, int t) const { return cache.n(c, t); }
    const double* v(int c, int t) const { return cache.column(plane::V, c, t); }
    const double* cdf(int c, int t) const { return cache.column(plane::CDF, c, t); }
    const double* levels(int c, int t) const { return &cache.stat(c, t, stat::LEVELS); }
};

// What the GUI can tell of the sampler process.
enum class SamplerHealth {
    none,      // not started
    starting,  // opening the instrument
    running,
    stalled,  // alive, but its heartbeat stopped
    ended,    // the process is gone; nothing more will be measured
};

enum class LinkHealth { answering, slow, lost };

class API {
public:
    API();
    ~API();
    API(const API&) = delete;
    API& operator=(const API&) = delete;

    int CHANNELS = 4;
    std::array<int, 4> SHM_SHAPE{N_PLANES, 4, H_RESOLUTION, VT_QUERIES};
    SampleCache cache;
    Event shm_write_event, update_event, close_event, auto_setup_event, dfu_event;
    std::unique_ptr<Sampler> sampler;
    std::optional<std::vector<double>> ts;
    int idx = 0;
    bool _full_update = false;
    bool _auto_nmin = true;
    bool _clear_on_timebase_change = true;

    void start_thread(const std::optional<std::string>& port);
    void run();
    void stop();
    double sample_rate() const;
    double max_sample_rate() const;
    long long firmware_revision() const;
    long long serial_number() const;
    double sweep_progress() const;
    double n_sweeps() const;
    void set_ts(const std::vector<double>& new_ts);
    void set_trigger(double level, double direction, double holdoff);
    void _set_auto_nmin();
    void set_nmin(double nmin, double nmax, double k);
    long long nmin() const;
    long long nmax() const;
    long long k() const;
    void set_bounds(int channel, double low, double high, double cdf_i_min, double cdf_i_max);
    bool is_stopped() const;
    double is_triggering() const;
    std::optional<UpdateRecord> update();
    // Whether `update` would hand out anything now (it changes nothing).
    bool has_update() const;
    StridedView trace(int idx) const;
    std::vector<StridedView> trace() const;
    CdfViews cdf() const;
    std::vector<bool> mask(int idx) const;
    std::vector<std::vector<bool>> mask() const;
    FullPdf full_pdf(int idx) const;
    void close();

    // Creates the shared block and events without starting a sampler
    // (start_thread does both).
    void _create_cache();
    // The time axis length the GUI works with.
    int T() const { return ts ? static_cast<int>(ts->size()) : 0; }
    bool sampler_dead() const { return _dead; }
    // Looks at the sampler: notices (and releases) one that has ended, and
    // one whose heartbeat has not moved for stall_timeout.
    SamplerHealth health();
    // The sampler beats every loop pass and every WAIT_SLICE of a wait on the
    // instrument: a heartbeat this old means it is stopped or hung.
    std::chrono::milliseconds stall_timeout{2000};
    // How the instrument answers the sampler: `slow` once nothing complete
    // came for slow_after, `lost` while the link is being searched for.
    LinkHealth link_health() const;
    // Seconds since the instrument's last complete answer (0 before any).
    double seconds_since_answer() const;
    double slow_after_s = 1.5;
    // Whether some point of the axis lies inside the usable delay window,
    // so the sampler has anything to measure.
    bool axis_measurable() const;
    int sampler_pid() const { return _process.pid(); }
    const std::string& shm_name() const { return _block.name(); }
    const std::string& events_name() const { return _events.name(); }

    // How long close waits for the sampler before ending it: a sampler that
    // answers ends within a wait slice.
    std::chrono::milliseconds close_timeout{1000};

private:
    void _release();
    void _zero_counts();
    struct ChannelSummary {
        double scale = 1;
        bool clipped_low = false, clipped_high = false;
    };
    // Intensity scale and clipped flags of one channel.
    ChannelSummary _summarise(int c, int T_) const;

    SharedBlock _block;
    SharedEvents _events;
    ChildProcess _process;
    bool _dead = false;
    double _last_beat = -1;
    std::chrono::steady_clock::time_point _beat_seen{};
};

// Sets the channel count of `api` and the cache shape.
void initialize(API& api, int channels);

}  // namespace zn::backend

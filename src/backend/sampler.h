#pragma once
// The sampler: the second process that owns the instrument and sweeps the
// time axis point by point into the sample cache.

#include "backend/events.h"
#include "backend/instrument.h"
#include "backend/sample_cache.h"
#include "backend/shared_block.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zn::backend {

// Creates the instrument object inside the sampler process: the emulated one
// without a port, the device link otherwise.
// `closing` tells a device link that keeps reconnecting when to give up.
using InstrumentFactory = std::function<std::unique_ptr<Instrument>(
    const std::optional<std::string>& port, const SampleCache&, int, std::function<bool()> closing)>;
std::unique_ptr<Instrument> create_instrument(const std::optional<std::string>& port, const SampleCache& cache,
                                              int channels, std::function<bool()> closing);

class Sampler {
public:
    using Clock = std::chrono::steady_clock;

    Sampler(std::optional<std::string> port, std::string shm_name, std::string events_name, int channels);

    // The arguments that start this sampler in a second process.
    std::vector<std::string> child_arguments() const;

    // Runs in the sampler process: attach, open the instrument, loop until
    // closed, then leave the instrument idle and detach.
    void run();

    // Uses views the caller owns instead of attaching (same process).
    void attach_views(const SampleCache& cache, const SharedEvents& events, std::unique_ptr<Instrument> scope);
    // True once the sampler is to end: the close event, or should_stop.
    bool closing() const;
    // Shows the GUI that this process is still working.
    void beat() const;
    // One pass of the loop; false when the sampler is to stop.
    bool loop_pass();
    // Measures one time point (or marks it empty) and advances the sweep.
    void _collect_sample();

    std::optional<std::string> port;
    std::string shm_name;
    std::string events_name;
    int CHANNELS;
    Clock::time_point _last_cal;
    // A point with data and a NaN trace may exist. Only this process writes
    // trace values (the GUI moves points but cannot create such a point), so
    // once a scan has found none, the next can wait until a NaN is written.
    bool _maybe_nan = true;
    std::unique_ptr<Instrument> scope;
    SampleCache cache;
    Event shm_write_event, update_event, close_event, auto_setup_event, dfu_event;
    // Extra reasons to stop besides the close event (the GUI process is gone).
    std::function<bool()> should_stop;
    InstrumentFactory factory = create_instrument;
    std::chrono::duration<double> start_pause{0.8};
    std::chrono::duration<double> idle_pause{0.1};
    // Rest after a pass over the axis in which no point could be measured.
    std::chrono::duration<double> empty_pass_pause{0.05};
    // Some point of the current pass lay inside the delay window.
    bool _pass_measured = false;

private:
    void _apply_settings();
    // nmin, nmax and k from their cells to the instrument; a refusal is logged.
    void _send_sampling_settings();
    void _auto_setup();
    void _measure();
    void _serve_dfu();
    void _advance(int i, int T);
    // The instrument answered (or nothing was owed): the GUI tells a slow or
    // silent instrument by how long ago this was.
    void _note_answer() const;
    std::vector<ChannelBounds> _bounds() const;

    SharedBlock _block;
    SharedEvents _events;
};

// At the program's entry: when this process was started as a sampler, runs
// it and returns the exit code; otherwise returns nothing.
std::optional<int> sampler_entry(int argc, char** argv);

}  // namespace zn::backend

#include "backend/sampler.h"

#include "backend/dummy.h"
#include "backend/statistics.h"
#include "backend/zentrel.h"
#include "core/log.h"
#include "core/numeric.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

namespace zn::backend {

namespace {

constexpr const char* kSamplerFlag = "--zentrel-sampler";

volatile std::sig_atomic_t g_terminate = 0;  // set by SIGTERM in the sampler process only
extern "C" void on_terminate(int) { g_terminate = 1; }

void pause_for(std::chrono::duration<double> d) { std::this_thread::sleep_for(d); }

bool is_nan_point(const SampleCache& cache, int c, int t) {
    return cache.n(c, t) > 0 && std::isnan(cache.stat(c, t, stat::TRACE));
}

}  // namespace

std::unique_ptr<Instrument> create_instrument(const std::optional<std::string>& port, const SampleCache& cache,
                                              int channels, std::function<bool()> closing) {
    if (!port) {
        auto dummy = std::make_unique<DummyScope>();
        dummy->should_abort = std::move(closing);
        return dummy;
    }
    ZentrelOptions options;
    options.should_abort = std::move(closing);
    return std::make_unique<Zentrel>(*port, cache, channels, std::move(options));
}

Sampler::Sampler(std::optional<std::string> port_, std::string shm_name_, std::string events_name_, int channels)
    : port(std::move(port_)),
      shm_name(std::move(shm_name_)),
      events_name(std::move(events_name_)),
      CHANNELS(channels),
      _last_cal(Clock::now()) {}

std::vector<std::string> Sampler::child_arguments() const {
    return {kSamplerFlag,           shm_name,         events_name, std::to_string(CHANNELS), std::to_string(::getpid()),
            port ? "port" : "demo", port.value_or("")};
}

void Sampler::attach_views(const SampleCache& cache_, const SharedEvents& events, std::unique_ptr<Instrument> scope_) {
    cache = cache_;
    shm_write_event = events.shm_write_event;
    update_event = events.update_event;
    close_event = events.close_event;
    auto_setup_event = events.auto_setup_event;
    dfu_event = events.dfu_event;
    scope = std::move(scope_);
}

bool Sampler::closing() const { return close_event.is_set() || (should_stop && should_stop()); }

void Sampler::beat() const {
    if (cache) cache.set(cell::HEARTBEAT, cache.get(cell::HEARTBEAT) + 1);
}

void Sampler::run() {
    _block = SharedBlock::attach(shm_name, SampleCache::bytes(CHANNELS));
    _events = SharedEvents::attach(events_name);
    // Both are mapped now: the names are no longer needed, and removing them
    // here means a crash of either process leaves nothing behind.
    SharedBlock::remove(shm_name);
    SharedBlock::remove(events_name);
    const SampleCache view(static_cast<double*>(_block.data()), CHANNELS);

    log_line("Starting sampler...");
    attach_views(view, _events, nullptr);
    // The link polls this while it reconnects: a sampler waiting for its
    // instrument is alive, not stalled.
    scope = factory(port, view, CHANNELS, [this] {
        beat();
        return closing();
    });
    log_line("Sampler started.");

    cache.set(cell::FIRMWARE_REVISION, scope->_firmware_revision);
    cache.set(cell::SERIAL_NUMBER, static_cast<double>(scope->_serial));
    for (int c = 0; c < CHANNELS && c < static_cast<int>(scope->_offsets.size()); ++c)
        cache.set(cell::dc_offset(c), scope->_offsets[static_cast<std::size_t>(c)]);
    _note_answer();
    cache.set(cell::ALIVE, 1);
    pause_for(start_pause);

    try {
        while (loop_pass()) {
        }
    } catch (const CloseRequested&) {
        // Closed while the link was being re-established: an orderly end.
    } catch (const std::exception& e) {
        log_line(std::string("[ERROR] Sampler loop ended: ") + e.what());
    }
    try {
        scope->reset_settings();
    } catch (const std::exception& e) {
        log_line(std::string("[ERROR] Could not reset the instrument: ") + e.what());
    }
    cache.set(cell::ALIVE, 0);
    cache = SampleCache();
    _block.detach();
    log_line("Sampler stopped.");
}

void Sampler::_note_answer() const { cache.set(cell::LAST_ANSWER, steady_seconds()); }

bool Sampler::loop_pass() {
    beat();
    if (dfu_event.is_set()) _serve_dfu();
    if (closing()) return false;
    if (update_event.is_set()) _apply_settings();
    if (auto_setup_event.is_set()) _auto_setup();
    const bool running = cache.get(cell::RUN) > 0.5;
    if (running && !shm_write_event.is_set()) _measure();
    if (!running) {
        _note_answer();  // nothing is owed while stopped
        pause_for(idle_pause);
    }
    return true;
}

void Sampler::_serve_dfu() {
    double* status = &cache.cell(cell::UPDATE_STATUS);
    try {
        scope->dfu({status, 8});
    } catch (const LinkError& e) {
        status[0] = -2;
        if (e.kind == LinkFault::update_broken && !e.values.empty()) status[4] = e.values.front();
        log_line(std::string("[ERROR] DFU failed! ") + e.what());
    } catch (const std::exception& e) {
        status[0] = -2;
        log_line(std::string("[ERROR] DFU failed! ") + e.what());
    }
    dfu_event.clear();
}

void Sampler::_send_sampling_settings() {
    try {
        scope->set_nmin(cache.get(cell::NMIN), cache.get(cell::NMAX), cache.get(cell::K));
    } catch (const LinkError& e) {
        log_line(e.what());
        log_line("[ERROR] Failed to set CDF sampling settings!");
    }
}

void Sampler::_apply_settings() {
    // Cleared before reading, so a change arriving meanwhile is applied next pass.
    update_event.clear();
    try {
        scope->set_trigger_level(cache.get(cell::TRIGGER_LEVEL));
        scope->set_trigger_edge(cache.get(cell::TRIGGER_EDGE) > 0.5 ? "falling" : "rising");
        scope->set_trigger_holdoff(cache.get(cell::TRIGGER_HOLDOFF) * 1e9);
    } catch (const LinkError&) {
        log_line("[ERROR] Failed to set trigger settings!");
    }
    _send_sampling_settings();
}

void Sampler::_auto_setup() {
    // A transient link fault gets the same three attempts as a point (each
    // write reopens a broken link itself). If all fail, the request is
    // answered with NaN results so the GUI applies nothing, and acquisition
    // goes on.
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            scope->set_nmin(20000, 20000, 30);
            const CdfSet set = scope->get_cdf_unsync(std::nullopt);
            for (int c = 0; c < std::min(set.channels, CHANNELS); ++c) {
                cache.set(cell::auto_q10(c), cdf_quantile(0.1, set.cdf_row(c), set.v_row(c)));
                cache.set(cell::auto_q90(c), cdf_quantile(0.9, set.cdf_row(c), set.v_row(c)));
            }
            error.clear();
            break;
        } catch (const CloseRequested&) {
            throw;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!error.empty()) {
        for (int c = 0; c < CHANNELS; ++c) {
            cache.set(cell::auto_q10(c), std::nan(""));
            cache.set(cell::auto_q90(c), std::nan(""));
        }
        log_line("[ERROR] Auto setup failed: " + error);
    }
    _send_sampling_settings();
    auto_setup_event.clear();
}

void Sampler::_measure() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            if (cache.T() > 0) _collect_sample();
            return;
        } catch (const CloseRequested&) {
            throw;
        } catch (const std::exception&) {
            // Dropped: the same point is tried again.
        }
    }
}

std::vector<ChannelBounds> Sampler::_bounds() const {
    std::vector<ChannelBounds> b(static_cast<std::size_t>(CHANNELS));
    for (int c = 0; c < CHANNELS; ++c)
        b[static_cast<std::size_t>(c)] = {cache.get(cell::acq_low(c)), cache.get(cell::acq_high(c))};
    return b;
}

void Sampler::_advance(int i, int T) {
    const int next = (i + 1) % T;
    cache.set(cell::SWEEP_INDEX, next);
    if (next != 0) return;
    cache.set(cell::SWEEP_COUNT, cache.get(cell::SWEEP_COUNT) + 1);
    // A whole pass in which no point lay inside the delay window cost no
    // instrument exchange: rest before the next one instead of spinning.
    if (!_pass_measured) pause_for(empty_pass_pause);
    _pass_measured = false;
}

void Sampler::_collect_sample() {
    const int T = cache.T();
    if (T <= 0) return;

    // A point whose fit gave NaN is measured again first.
    if (_maybe_nan) {
        _maybe_nan = false;
        for (int t = 0; t < T; ++t) {
            bool nan = false;
            for (int c = 0; c < CHANNELS && !nan; ++c) nan = is_nan_point(cache, c, t);
            if (nan) {
                _maybe_nan = true;  // still there until the retake succeeds
                cache.set(cell::SWEEP_INDEX, t);
                log_line("Retaking nan " + std::to_string(t));
                break;
            }
        }
    }

    // The axis may have shrunk under a stale index: start again at 0.
    int i = cache.sweep_index();
    if (i >= T) i = 0;
    const double t = cache.time(i);
    const double next_t = cache.time((i + 1) % T);

    // Only delays strictly inside the usable window are measured.
    if (!(cache.get(cell::EARLIEST_DELAY) < t && t < scope->trigger_holdoff() - 25)) {
        _note_answer();  // nothing asked, nothing owed
        for (int c = 0; c < CHANNELS; ++c) cache.publish_n(c, i, 0);
        _advance(i, T);
        return;
    }
    _pass_measured = true;

    // Timebase calibration at most every 0.5 s.
    if (Clock::now() - _last_cal > std::chrono::milliseconds(500)) {
        try {
            scope->calibrate_timebase();
            _last_cal = Clock::now();
        } catch (const LinkError& e) {
            log_line(std::string("[INFO] Calibration failed, skipping: ") + e.what());
        }
    }

    // Acquire, falling back to free-running without a trigger.
    CdfSet set;
    try {
        const std::vector<ChannelBounds> bounds = _bounds();
        for (int c = 0; c < CHANNELS && c < static_cast<int>(scope->_offsets.size()); ++c)
            scope->_offsets[static_cast<std::size_t>(c)] = cache.get(cell::dc_offset(c));
        scope->set_fast_mode(cache.get(cell::FAST_MODE) > 0.5);
        try {
            set = scope->get_cdf(t, bounds, next_t);
            _note_answer();
            cache.set(cell::TRIGGERING, 1);
        } catch (const NoTriggerError&) {
            _note_answer();
            cache.set(cell::TRIGGERING, 0);
            try {
                set = scope->get_cdf_unsync(std::span<const ChannelBounds>(bounds));
            } catch (const NoTriggerError& e) {
                log_line(std::string("[ERROR] NoTriggerError: ") + e.what());
                log_line(std::string("Unknown error: ") + e.what());
                return;
            } catch (const MalformedNumberError& e) {
                log_line(std::string("[ERROR] MalformedNumberError: ") + e.what());
                log_line(std::string("Unknown error: ") + e.what());
                return;
            }
        }
    } catch (const MalformedNumberError& e) {
        // An answer with an unreadable number: the point is tried again, but
        // not silently.
        log_line(std::string("Unknown error: ") + e.what());
        return;
    } catch (const LinkError& e) {
        switch (e.kind) {
            case LinkFault::data_length:
                log_line("[INFO] Incorrect data length (" + shortest_text(e.values.at(0)) + "/" +
                         shortest_text(e.values.at(1)) + "), retrying.");
                break;
            case LinkFault::sentry_missing:
                log_line("[INFO] Communication sentry not found, retrying.");
                break;
            case LinkFault::prefix_length:
            case LinkFault::malformed_header:
                log_line("[INFO] Incorrect frame header, retrying.");
                break;
            case LinkFault::delay_underflow:
                _advance(i, T);
                break;
            default:
                log_line(std::string("Uncaught error: ") + e.what());
                break;
        }
        return;
    }

    // The GUI rewrote the cache while the instrument measured: throw it away.
    if (shm_write_event.is_set()) return;

    // Statistics and writes, the counts last.
    if (write_point(cache, i, set)) _maybe_nan = true;
    _advance(i, T);
}

namespace {

struct NamesRemovedOnExit {
    std::string shm, events;
    NamesRemovedOnExit(std::string shm_, std::string events_) : shm(std::move(shm_)), events(std::move(events_)) {}
    NamesRemovedOnExit(const NamesRemovedOnExit&) = delete;
    NamesRemovedOnExit& operator=(const NamesRemovedOnExit&) = delete;
    ~NamesRemovedOnExit() {
        SharedBlock::remove(shm);
        SharedBlock::remove(events);
    }
};

}  // namespace

std::optional<int> sampler_entry(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], kSamplerFlag) != 0) return std::nullopt;
    if (argc != 8) {
        log_error("[ERROR] Malformed sampler start");
        return 2;
    }
    const std::string shm = argv[2], events = argv[3];
    // However this process ends, the names it was handed go with it: a GUI
    // that died during start-up cannot remove them any more.
    const NamesRemovedOnExit remove_names{shm, events};
    const int channels = std::atoi(argv[4]);
    const pid_t parent = static_cast<pid_t>(std::atol(argv[5]));
    std::optional<std::string> port;
    if (std::strcmp(argv[6], "port") == 0) port = argv[7];

    // End with the GUI process: a signal when it dies, checked once more here
    // in case it died before the request was in place.
    std::signal(SIGTERM, on_terminate);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Ctrl+C in a terminal reaches the whole process group: the GUI process
    // decides, and closes this one in order (the instrument is reset first).
    std::signal(SIGINT, SIG_IGN);
    if (::getppid() != parent) return 1;
    // Short acquisition waits (tens of microseconds) should not be stretched.
    ::prctl(PR_SET_TIMERSLACK, 1UL);

    // The serial port classes want an application object in this process.
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    try {
        Sampler sampler(port, shm, events, channels);
        sampler.should_stop = [parent] { return g_terminate != 0 || ::getppid() != parent; };
        sampler.run();
    } catch (const std::exception& e) {
        log_line(std::string("[ERROR] Sampler failed: ") + e.what());
        return 1;
    }
    return 0;
}

}  // namespace zn::backend

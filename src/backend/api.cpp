/*
 * Passes the GUI's settings to a sampler in a child process and reads its measured columns back,
 * both through one shared block of doubles. start_thread creates the block and events, spawns the
 * child and sets RUN; after that the setters write control cells, and update copies out what is
 * new. The shared sweep index says how far the sampler has come, idx how far the display has read,
 * and _full_update makes the next update start again from column 0. set_ts and set_trigger keep
 * shm_write_event set while they rewrite measured data. health and close both end in _release.
 */
#include "backend/api.h"

#include "backend/sampler.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/timebase_axis.h"
#include "core/uuid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace zn::backend {

namespace {

constexpr int kPdfBins = 1024;

}  // namespace

API::API() { log_line("Backend created."); }

API::~API() { close(); }

// Has to run before _create_cache, which sizes the block and lays out the cache by CHANNELS.
void initialize(API& api, int channels) {
    api.CHANNELS = channels;
    api.SHM_SHAPE = {N_PLANES, channels, H_RESOLUTION, VT_QUERIES};
    log_line("[INFO] Initializing with " + std::to_string(channels) + " channels");
}

void API::_create_cache() {
    // The name is "zn-samp-" and the start of a fresh UUID, 30 characters.
    const std::string name = ("zn-samp-" + uuid4()).substr(0, 30);
    _block = SharedBlock::create(name, SampleCache::bytes(CHANNELS));
    try {
        _events = SharedEvents::create(name + "-ev");
    } catch (...) {
        // The block is of no use without its events, so its name is removed before the error
        // reaches the caller.
        SharedBlock::remove(name);
        throw;
    }
    // The cache works directly on the block's memory, so it is valid only as long as _block keeps
    // the mapping.
    cache = SampleCache(static_cast<double*>(_block.data()), CHANNELS);
    shm_write_event = _events.shm_write_event;
    update_event = _events.update_event;
    close_event = _events.close_event;
    auto_setup_event = _events.auto_setup_event;
    dfu_event = _events.dfu_event;
}

void API::start_thread(const std::optional<std::string>& port) {
    log_line("Starting sampling thread for port " + port.value_or("None"));
    _create_cache();
    sampler = std::make_unique<Sampler>(port, _block.name(), _events.name(), CHANNELS);
    log_line("Sampler initialized.");
    // health reads 0 as ended and anything below 1 as starting, so 0.5 has to be in place before
    // the child is spawned.
    cache.set(cell::ALIVE, 0.5);
    cache.set(cell::EARLIEST_DELAY, 11);
    try {
        _process = ChildProcess::spawn(sampler->child_arguments());
    } catch (...) {
        // With no child to use them, both names are removed here and the spawn error is passed on.
        SharedBlock::remove(_block.name());
        SharedBlock::remove(_events.name());
        throw;
    }
    // Without an old axis the first set_ts has nothing to move and only writes the new times.
    ts.reset();
    idx = 0;
    _full_update = false;
    _auto_nmin = true;
    _clear_on_timebase_change = true;
    run();
}

void API::run() { cache.set(cell::RUN, 1); }
void API::stop() { cache.set(cell::RUN, 0); }
double API::sample_rate() const { return cache.get(cell::TRIGGER_RATE); }
// The holdoff is in seconds and the result in MHz: 10 us gives 0.1.
double API::max_sample_rate() const { return 1e-6 / cache.get(cell::TRIGGER_HOLDOFF); }
long long API::firmware_revision() const { return round_half_even_ll(cache.get(cell::FIRMWARE_REVISION)); }
long long API::serial_number() const { return round_half_even_ll(cache.get(cell::SERIAL_NUMBER)); }
double API::sweep_progress() const { return cache.get(cell::SWEEP_INDEX); }
double API::n_sweeps() const { return cache.get(cell::SWEEP_COUNT); }
long long API::nmin() const { return round_half_even_ll(cache.get(cell::NMIN)); }
long long API::nmax() const { return round_half_even_ll(cache.get(cell::NMAX)); }
long long API::k() const { return round_half_even_ll(cache.get(cell::K)); }
bool API::is_stopped() const { return cache.get(cell::RUN) == 0; }
double API::is_triggering() const { return cache.get(cell::TRIGGERING); }

// A count of 0 is what marks a column as empty: update then gives NaN and full_pdf skips it, so
// the old voltages and densities can stay where they are.
void API::_zero_counts() {
    for (int c = 0; c < CHANNELS; ++c)
        for (int t = 0; t < H_RESOLUTION; ++t) cache.stat(c, t, stat::N) = 0;
}

// Replaces the time axis and carries over the columns that still fit it. Both checks throw before
// anything shared is touched, so a refused axis leaves the old one in force.
void API::set_ts(const std::vector<double>& new_ts) {
    if (new_ts.size() > static_cast<std::size_t>(H_RESOLUTION))
        throw std::invalid_argument("time axis longer than " + std::to_string(H_RESOLUTION) + " points");
    if (!axis_usable(new_ts)) throw std::invalid_argument(AXIS_UNUSABLE);
    // Set before the first write and cleared after the last one; the pause gives the sampler time
    // to see it.
    shm_write_event.set();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const int T_new = static_cast<int>(new_ts.size());
    cache.set(cell::T, T_new);
    for (int j = 0; j < T_new; ++j) cache.set(cell::time(j), new_ts[static_cast<std::size_t>(j)]);

    if (ts) {
        log_line("Moving old data...");
        const std::vector<double>& old = *ts;
        const int T_old = static_cast<int>(old.size());
        // Source column of every new point inside the old span (nearest old
        // index, halves upward), or -1.
        std::vector<int> src(static_cast<std::size_t>(T_new), -1);
        if (T_old > 0) {
            std::vector<double> old_idx(static_cast<std::size_t>(T_old));
            for (int i = 0; i < T_old; ++i) old_idx[static_cast<std::size_t>(i)] = i;
            for (int j = 0; j < T_new; ++j) {
                const double tj = new_ts[static_cast<std::size_t>(j)];
                // With old times 10, 20 and 30, a new point at 14 lies at index 0.4 and takes
                // column 0, while 15 lies at 0.5 and takes column 1. The comparisons are strict,
                // so a point on either end of the old axis keeps -1.
                if (tj > old.front() && tj < old.back())
                    src[static_cast<std::size_t>(j)] = static_cast<int>(round_half_up_ll(interp(tj, old, old_idx)));
            }
        }
        // Plane by plane and channel by channel: gather the needed old columns
        // first, so overlapping moves read only old data.
        std::vector<double> gathered;
        for (int p = 0; p <= plane::STATS; ++p) {
            for (int c = 0; c < CHANNELS; ++c) {
                gathered.clear();
                for (int j = 0; j < T_new; ++j) {
                    const int s = src[static_cast<std::size_t>(j)];
                    if (s >= 0)
                        gathered.insert(gathered.end(), cache.column(p, c, s), cache.column(p, c, s) + VT_QUERIES);
                }
                // The counts are cleared between gathering and writing back: any earlier and the
                // gathered copies would lose theirs, any later and the moved columns would.
                // Columns without a source end up with count 0.
                if (p == plane::STATS)
                    for (int t = 0; t < H_RESOLUTION; ++t) cache.stat(c, t, stat::N) = 0;
                // k counts the gathered columns, which were packed without gaps. For src of -1, 0,
                // 1 the new columns 1 and 2 take packed columns 0 and 1.
                std::size_t k = 0;
                for (int j = 0; j < T_new; ++j) {
                    if (src[static_cast<std::size_t>(j)] < 0) continue;
                    std::memcpy(cache.column(p, c, j), gathered.data() + k * VT_QUERIES, sizeof(double) * VT_QUERIES);
                    ++k;
                }
            }
        }
        // Continue near where the display was reading.
        int new_idx = 0;
        // The nearest new time wins, the earlier one on a tie. If either axis is empty the
        // position stays 0.
        if (T_old > 0 && T_new > 0) {
            const double t_old = old[static_cast<std::size_t>(std::clamp(idx, 0, T_old - 1))];
            double best = std::numeric_limits<double>::infinity();
            for (int j = 0; j < T_new; ++j) {
                const double d = std::abs(new_ts[static_cast<std::size_t>(j)] - t_old);
                if (d < best) {
                    best = d;
                    new_idx = j;
                }
            }
        }
        idx = new_idx;
        // update compares this cell with idx, so both have to name the same column on the new
        // axis.
        cache.set(cell::SWEEP_INDEX, idx);
    }
    if (_clear_on_timebase_change) cache.set(cell::SWEEP_COUNT, 0);
    // T() takes its length from ts, so the display side sees the new length only once the columns
    // are in place.
    ts = new_ts;
    _full_update = true;
    shm_write_event.clear();
}

void API::set_trigger(double level, double direction, double holdoff) {
    log_line("TRIGGER UPDATE");
    shm_write_event.set();
    cache.set(cell::TRIGGER_LEVEL, level);
    cache.set(cell::TRIGGER_EDGE, direction);
    cache.set(cell::TRIGGER_HOLDOFF, holdoff);
    // Every point was taken with the old trigger.
    _zero_counts();
    shm_write_event.clear();
    _full_update = true;
    // Both branches end with update_event set; _set_auto_nmin does it through set_nmin.
    if (_auto_nmin)
        _set_auto_nmin();
    else
        update_event.set();
}

void API::_set_auto_nmin() {
    // One more than the number of holdoff periods in 163.84 us, so the time
    // spent per query point stays the same.
    const double q = round_half_even(0.00016384 / cache.get(cell::TRIGGER_HOLDOFF));
    // A 10 us holdoff fits 16.384 times, which rounds to 16, so nmin becomes 17.
    set_nmin(q + 1, 1e8, 40);
}

void API::set_nmin(double nmin_, double nmax_, double k_) {
    log_line("NMIN UPDATE");
    // The cells hold doubles, so whole numbers are stored by rounding, with halves going to the
    // even neighbour: 2.5 becomes 2.
    cache.set(cell::NMIN, round_half_even(nmin_));
    cache.set(cell::NMAX, round_half_even(nmax_));
    cache.set(cell::K, round_half_even(k_));
    update_event.set();
}

// No event is set here. The display pair is read afresh by full_pdf and by UpdateRecord::bounds,
// so records already handed out show the new limits too.
void API::set_bounds(int channel, double low, double high, double cdf_i_min, double cdf_i_max) {
    if (channel < 0 || channel >= H_RESOLUTION) throw std::out_of_range("channel index out of range");
    cache.set(cell::acq_low(channel), low);
    cache.set(cell::acq_high(channel), high);
    cache.set(cell::display_low(channel), cdf_i_min);
    cache.set(cell::display_high(channel), cdf_i_max);
}

// The scale uses every column of the block that has data, while the clipped flags look only at the
// first T_ columns, those on the current axis.
API::ChannelSummary API::_summarise(int c, int T_) const {
    // One pass over the channel's statistics lines: fields 0 to 4 share a
    // cache line, and prefetching a few columns ahead hides the strided reads.
    constexpr int kAhead = 8;
    // One slot per column is enough, as each column adds at most one maximum. If the 20th
    // percentile of them is 4, the scale is 0.25; with no data it is 1.
    double values[H_RESOLUTION];
    std::size_t count = 0;
    ChannelSummary out;
    for (int t = 0; t < H_RESOLUTION; ++t) {
        if (t + kAhead < H_RESOLUTION) __builtin_prefetch(cache.column(plane::STATS, c, t + kAhead));
        const double* s = cache.column(plane::STATS, c, t);
        if (s[stat::N] > 0 && s[stat::PDF_MAX] > 0) values[count++] = s[stat::PDF_MAX];
        if (t < T_) {
            out.clipped_low |= s[stat::CLIP_LOW] != 0;
            out.clipped_high |= s[stat::CLIP_HIGH] != 0;
        }
    }
    // 1 / (20th percentile of the density maxima of all points with data).
    out.scale = count == 0 ? 1.0 : 1 / percentile_inplace({values, count}, 20);
    return out;
}

// Changes state as well as reporting it: the first call that finds the sampler gone logs it and
// releases it, and later calls return early on _dead.
SamplerHealth API::health() {
    if (!cache) return SamplerHealth::none;
    if (_dead) return SamplerHealth::ended;
    if (cache.get(cell::ALIVE) == 0 || (_process.exists() && !_process.running())) {
        log_line("Sampling thread dead!");
        _release();
        return SamplerHealth::ended;
    }
    if (cache.get(cell::ALIVE) < 1) return SamplerHealth::starting;
    const auto now = std::chrono::steady_clock::now();
    const double beat = cache.get(cell::HEARTBEAT);
    // Only a change in the value counts. Its age is measured on this process's clock from the call
    // that first saw it, so stall detection relies on health being called regularly.
    if (beat != _last_beat) {
        _last_beat = beat;
        _beat_seen = now;
    }
    return now - _beat_seen > stall_timeout ? SamplerHealth::stalled : SamplerHealth::running;
}

double API::seconds_since_answer() const {
    if (!cache) return 0;
    const double last = cache.get(cell::LAST_ANSWER);
    // The stamp must come from the same clock as steady_seconds. The max keeps a stamp written
    // just after the clock was read from giving a negative age.
    return last > 0 ? std::max(0.0, steady_seconds() - last) : 0;
}

LinkHealth API::link_health() const {
    if (!cache) return LinkHealth::answering;
    // Tested first, so a lost link is reported as lost however recent the last answer was.
    if (cache.get(cell::LINK_LOST) > 0.5) return LinkHealth::lost;
    return seconds_since_answer() > slow_after_s ? LinkHealth::slow : LinkHealth::answering;
}

bool API::axis_measurable() const {
    if (!cache || !ts) return false;
    const double earliest = cache.get(cell::EARLIEST_DELAY);
    // The holdoff is turned from seconds into ns, less a margin of 25 ns: 10 us leaves delays
    // below 9975.
    const double latest = cache.get(cell::TRIGGER_HOLDOFF) * 1e9 - 25;
    return std::any_of(ts->begin(), ts->end(), [&](double t) { return earliest < t && t < latest; });
}

// Hands out the columns from idx up to the sweep index and moves idx on, so each call depends on
// the one before. An empty result means that there is nothing to draw.
std::optional<UpdateRecord> API::update() {
    if (!cache) return std::nullopt;
    // Once the sampler has ended nothing new arrives, but the GUI still
    // rewrites the block itself (a new axis moves the data, a trigger change
    // clears it): those still reach the display, so it shows what the panels say.
    if (health() == SamplerHealth::ended && !_full_update) return std::nullopt;
    const int T_ = T();
    const int s = cache.sweep_index();
    // A sweep index behind idx means the sweep has wrapped, so the rest of the axis goes out
    // first. With 100 points, idx 90 and s 5, this call gives columns 90 to 99 and sets idx to 0;
    // the next gives 0 to 4.
    int end = s < idx ? T_ : s;
    if (_full_update) {
        _full_update = false;
        idx = 0;
        end = T_;
    }
    // The index comes from the shared block, so it is held to the length of the GUI's own axis.
    end = std::min(end, T_);
    if (end <= idx) return std::nullopt;

    UpdateRecord r;
    r.start = idx;
    r.m = end - idx;
    r.channels = CHANNELS;
    r.cache = cache;
    const std::size_t cm = static_cast<std::size_t>(CHANNELS * r.m);
    r.trace.resize(cm);
    r.trace_noise.resize(cm);
    for (int c = 0; c < CHANNELS; ++c) {
        for (int j = 0; j < r.m; ++j) {
            const int t = r.start + j;
            if (j + 8 < r.m) __builtin_prefetch(cache.column(plane::STATS, c, t + 8));
            // A column without data may still hold old values, so NaN is put in their place.
            const bool has = cache.n(c, t) != 0;
            const std::size_t k = static_cast<std::size_t>(c * r.m + j);
            r.trace[k] = has ? cache.stat(c, t, stat::TRACE) : NAN;
            r.trace_noise[k] = has ? cache.stat(c, t, stat::NOISE) : NAN;
        }
    }
    r.scale.resize(static_cast<std::size_t>(CHANNELS));
    r.clipped[0].assign(static_cast<std::size_t>(CHANNELS), false);
    r.clipped[1].assign(static_cast<std::size_t>(CHANNELS), false);
    // Taken over the whole axis and not just the new columns, so the scale does not depend on how
    // much this call hands out.
    for (int c = 0; c < CHANNELS; ++c) {
        const ChannelSummary sum = _summarise(c, T_);
        r.scale[static_cast<std::size_t>(c)] = sum.scale;
        r.clipped[0][static_cast<std::size_t>(c)] = sum.clipped_low;
        r.clipped[1][static_cast<std::size_t>(c)] = sum.clipped_high;
    }
    idx = end != T_ ? s : 0;
    return r;
}

// Repeats the range test of update and has to stay in step with it. It reads _dead instead of
// calling health, which could release the sampler.
bool API::has_update() const {
    if (!cache) return false;
    if (_full_update) return true;
    if (_dead) return false;  // nothing new arrives from a sampler that has ended
    const int T_ = T();
    const int s = cache.sweep_index();
    const int end = std::min(s < idx ? T_ : s, T_);
    return end > idx;
}

// A view into the block with one value per column, VT_QUERIES doubles apart. Empty columns are not
// masked, so mask is needed to tell them out.
StridedView API::trace(int ch) const {
    return {&cache.stat(ch, 0, stat::TRACE), VT_QUERIES, static_cast<std::size_t>(T())};
}

std::vector<StridedView> API::trace() const {
    std::vector<StridedView> out;
    for (int c = 0; c < CHANNELS; ++c) out.push_back(trace(c));
    return out;
}

CdfViews API::cdf() const { return {T(), cache}; }

std::vector<bool> API::mask(int ch) const {
    std::vector<bool> out(static_cast<std::size_t>(T()));
    for (int t = 0; t < T(); ++t) out[static_cast<std::size_t>(t)] = cache.n(ch, t) > 0;
    return out;
}

std::vector<std::vector<bool>> API::mask() const {
    std::vector<std::vector<bool>> out;
    for (int c = 0; c < CHANNELS; ++c) out.push_back(mask(c));
    return out;
}

// Turns each column's CDF into probability per voltage bin over the channel's display range.
// Columns without data keep a row of zeros.
FullPdf API::full_pdf(int ch) const {
    FullPdf out;
    const int T_ = T();
    if (ts) out.ts = *ts;
    const double lo = cache.get(cell::display_low(ch)), hi = cache.get(cell::display_high(ch));
    std::vector<double> grid(kPdfBins + 1);
    // There is one more edge than there are bins. A range of -0.512 to 0.512 V gives bins 1 mV
    // wide, the first centred on -0.5115 V.
    for (int g = 0; g <= kPdfBins; ++g) grid[static_cast<std::size_t>(g)] = lo + (hi - lo) * g / kPdfBins;
    out.centres.resize(kPdfBins);
    for (int b = 0; b < kPdfBins; ++b)
        out.centres[static_cast<std::size_t>(b)] =
            0.5 * (grid[static_cast<std::size_t>(b)] + grid[static_cast<std::size_t>(b) + 1]);
    out.rows.assign(static_cast<std::size_t>(T_) * kPdfBins, 0.0);
    std::vector<double> at_grid(kPdfBins + 1);
    for (int t = 0; t < T_; ++t) {
        // The count is a double from shared memory, so it is rounded and held to the column size
        // before it sets the length of the spans.
        const long long n = std::clamp<long long>(round_half_even_ll(cache.n(ch, t)), 0, VT_QUERIES);
        if (n <= 0) continue;
        const std::span<const double> v(cache.column(plane::V, ch, t), static_cast<std::size_t>(n));
        const std::span<const double> f(cache.column(plane::CDF, ch, t), static_cast<std::size_t>(n));
        // Gives the CDF at each bin edge; a bin's probability is the difference between its two
        // edges, so 0.30 and 0.35 give 0.05.
        interp_sorted(grid, v, f, at_grid);
        double* row = out.rows.data() + static_cast<std::size_t>(t) * kPdfBins;
        for (int b = 0; b < kPdfBins; ++b)
            row[b] = at_grid[static_cast<std::size_t>(b) + 1] - at_grid[static_cast<std::size_t>(b)];
    }
    return out;
}

// Runs a second time when close follows a sampler that health found ended, so its steps have to
// bear repeating.
void API::_release() {
    // The sampler is gone or going: reap it and remove the names. The mapping
    // stays until this object goes, since panels still index the cells.
    _dead = true;
    _process.kill();
    if (_block) SharedBlock::remove(_block.name());
    if (_events) SharedBlock::remove(_events.name());
}

// Asks the sampler to stop and waits up to close_timeout. _release follows in every case and kills
// a child that did not answer; the destructor comes through here too, even if nothing was started.
void API::close() {
    if (_process.exists() && _process.running()) {
        close_event.set();
        if (!_process.wait_for(close_timeout)) {
            log_line("[ERROR] Sampler did not stop in time; ending it.");
        }
    }
    _release();
}

}  // namespace zn::backend

/*
 * Keeps one report per analysed channel and replaces them all together on a tick. Evaluation takes
 * a channel's distributions, derives the eye figures from them, then tests the mask if one is set
 * and scales the voltages for display last. Readers who need fresh values go through current(),
 * which compares the stored report with the session and ticks if it is out of date. Each change of
 * the report map raises the `updated` counter.
 */
#include "app/eye_analysis.h"

#include "app/channel_distributions.h"
#include "app/session.h"
#include "core/parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zn::app {

const char* verdict_word(eye::Verdict v) {
    switch (v) {
        case eye::Verdict::pass:
            return "PASS";
        case eye::Verdict::fail:
            return "FAIL";
        case eye::Verdict::undecided:
            return "UNDECIDED";
    }
    return "UNDECIDED";
}

const char* basis_words(const eye::MaskHits& hits) {
    return hits.extrapolated() ? "extrapolated from the level tails" : "counted from the readings";
}

const char* basis_keyword(const eye::MaskHits& hits) { return hits.extrapolated() ? "EXTRAPOLATED" : "COUNTED"; }

EyeAnalysis::EyeAnalysis(Session& s) : _s(s) {
    _subscription = _s.eye_settings.subscribe([this](const EyeSettings& now) {
        const std::size_t before = _reports.size();
        std::erase_if(_reports, [&now](const auto& r) { return !now.channels.count(r.first); });
        // The counter moves only if a report was really dropped; other settings changes are
        // noticed later by current().
        if (_reports.size() != before) updated.assign(updated.state() + 1);
    });
}

// The subscribed function holds `this`, so it must not outlive the object.
EyeAnalysis::~EyeAnalysis() { _s.eye_settings.unsubscribe(_subscription); }

// Each early return leaves `figures` empty and gives the reason in `problem`, with sweeps and
// settings already filled in so that current() can still judge the report's age.
EyeReport EyeAnalysis::evaluate(int channel, const ChannelEyeSettings& settings) const {
    EyeReport r;
    r.sweeps = _s.sweeps();
    r.settings = settings;
    const ChannelModel* model = _s.channels.get(channel);
    if (!_s.api || !_s.api->cache || !_s.api->ts || !model || channel >= _s.api->CHANNELS) {
        r.problem = eye::NO_DATA;
        return r;
    }
    if (model->state().deembedded) {
        r.problem = "Not compatible with de-embedding";
        return r;
    }
    const ChannelDistributions measured = channel_distributions(_s, channel);
    const std::span<const double> times = measured.times;
    const std::span<const eye::Distribution> points = measured.points;
    eye::EyeSetup setup;
    // The unit interval in ns from bits per second: 10e9 gives 0.1 ns. Without a bit rate the
    // setup keeps its default.
    if (settings.bit_rate) setup.ui_ns = 1e9 / *settings.bit_rate;
    const eye::EyeResult e = eye::analyse(times, points, setup);
    if (!e.figures) {
        r.problem = e.problem;
        return r;
    }
    eye::EyeFigures f = *e.figures;
    r.samples = static_cast<double>(std::max(1LL, _s.api->nmin()));
    if (settings.mask) {
        const eye::EyeFrame frame{f.first.time, f.ui, f.zero, f.one};
        r.hits = eye::mask_hits(*settings.mask, frame, times, points, r.samples);
        r.verdict = eye::verdict(*r.hits, settings.target);
        // The last margin of the same settings starts the search.
        const EyeReport* last = report(channel);
        // The old margin is reused only if that report had mask hits and equal settings, since a
        // margin found for another mask or target says little about this one.
        const std::optional<double> near =
            last && last->hits && last->settings == settings ? std::optional(last->margin) : std::nullopt;
        r.margin = eye::mask_margin(*settings.mask, frame, times, points, r.samples, settings.target, near);
    }
    // The distributions are the channel's input; the figures are shown as the channel is.
    const double k = model->state().attenuation;
    // Scaling comes after the mask test because the frame and the distributions must both be in
    // input volts there. Times and the unit interval are not scaled.
    r.attenuation = k;
    for (double* v :
         {&f.threshold, &f.one, &f.zero, &f.sigma_one, &f.sigma_zero, &f.amplitude, &f.height, &f.height_ber})
        *v *= k;
    r.figures = f;
    return r;
}

void EyeAnalysis::tick() {
    // The channels are independent and only read here, so each core takes
    // some: the tick runs on the window's thread.
    const auto& analysed = _s.eye_settings.state().channels;
    std::vector<std::pair<int, const ChannelEyeSettings*>> jobs;
    for (const auto& [channel, settings] : analysed) jobs.emplace_back(channel, &settings);
    std::vector<EyeReport> done(jobs.size());
    // Each job writes its own slot of `done`, while evaluate() may read the previous reports.
    // _reports must therefore stay untouched until all jobs have finished.
    for_each_index_parallel(jobs.size(), [&](std::size_t k) { done[k] = evaluate(jobs[k].first, *jobs[k].second); });
    std::map<int, EyeReport> next;
    for (std::size_t k = 0; k < jobs.size(); ++k) next[jobs[k].first] = std::move(done[k]);
    _reports = std::move(next);
    updated.assign(updated.state() + 1);
}

const EyeReport* EyeAnalysis::current(int channel) {
    const auto& all = _s.eye_settings.state().channels;
    const auto settings = all.find(channel);
    if (settings == all.end()) return nullptr;
    const EyeReport* r = report(channel);
    const ChannelModel* model = _s.channels.get(channel);
    const double k = model ? model->state().attenuation : 1;
    const double samples = _s.api && _s.api->cache ? static_cast<double>(std::max(1LL, _s.api->nmin())) : 0;
    // Attenuation and samples are compared only for a report with figures. One that ended in a
    // problem still holds their defaults, 1 and 0, and would otherwise look out of date on every
    // call. The tick evaluates all analysed channels, not just this one.
    if (!r || r->sweeps < _s.sweeps() || !(r->settings == settings->second) ||
        (r->figures && (r->attenuation != k || r->samples != samples)))
        tick();
    return report(channel);
}

const EyeReport* EyeAnalysis::report(int channel) const {
    const auto it = _reports.find(channel);
    return it == _reports.end() ? nullptr : &it->second;
}

}  // namespace zn::app

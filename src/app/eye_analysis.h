#pragma once
// The eye analyses in force, evaluated on every tick from the instrument
// channels' measured distributions: the figures and, with a mask, its hits,
// verdict and margin. What the Eye Analysis window shows, the remote
// :EYE:DATA? and :MTESt:RESult? read and `zentrel capture --mask` writes.

#include "app/model/eye_settings.h"
#include "app/model/observable.h"
#include "measurements/eye_figures.h"

#include <map>
#include <optional>
#include <string>

namespace zn::app {

class Session;

struct EyeReport {
    std::optional<eye::EyeFigures> figures;  // voltages as displayed (attenuation applied)
    std::string problem;                     // why there are none
    std::optional<eye::MaskHits> hits;
    std::optional<eye::Verdict> verdict;
    double margin = 0;   // %, with a mask
    double samples = 0;  // behind each point
    double sweeps = 0;   // completed when evaluated
    // What it was evaluated with: a report of other settings is out of date.
    ChannelEyeSettings settings;
    double attenuation = 1;
};

class EyeAnalysis {
public:
    // Follows the session's eye settings: a channel no longer analysed loses
    // its report at once.
    explicit EyeAnalysis(Session& s);
    ~EyeAnalysis();
    EyeAnalysis(const EyeAnalysis&) = delete;
    EyeAnalysis& operator=(const EyeAnalysis&) = delete;

    // One evaluation of a channel with its settings.
    EyeReport evaluate(int channel, const ChannelEyeSettings& settings) const;
    // Every analysed channel; subscribers of `updated` hear of it.
    void tick();
    const std::map<int, EyeReport>& reports() const { return _reports; }
    const EyeReport* report(int channel) const;
    // The channel's report, evaluated anew first when a sweep completed or
    // its settings changed since; null when the channel is not analysed.
    const EyeReport* current(int channel);
    Observable<long> updated;

private:
    Session& _s;
    std::map<int, EyeReport> _reports;
    int _subscription = -1;
};

// "PASS", "FAIL", "UNDECIDED".
const char* verdict_word(eye::Verdict v);
// What a mask test's verdict rests on, as the window, the capture's summary
// and the remote result say it: "extrapolated from the level tails" or
// "counted from the readings".
const char* basis_words(const eye::MaskHits& hits);
// The same as one keyword for the remote result: EXTRAPOLATED or COUNTED.
const char* basis_keyword(const eye::MaskHits& hits);

}  // namespace zn::app

/*
 * Builds the times, values and validity marks of a spectrum record from one of two sources. A
 * pseudo channel brings its own times, while an instrument channel has its times computed from the
 * timebase and its marks taken from the engine's mask.
 */
#include "app/fft_record.h"

#include "app/session.h"

#include <algorithm>

namespace zn::app {

std::optional<fft::Record> fft_record(const Session& s, int channel) {
    fft::Record r;
    const ChannelModel* model = s.channels.get(channel);
    if (model && model->pseudo) {
        const ChannelData& d = model->data;
        const std::size_t n = std::min(d.times.size(), d.values.size());
        // Times are shifted to start at zero and scaled from ns to seconds.
        for (std::size_t i = 0; i < n; ++i) r.times.push_back((d.times[i] - d.times.front()) * 1e-9);
        r.values.assign(d.values.begin(), d.values.begin() + static_cast<long>(n));
        r.valid.assign(n, 1);
        return r;
    }
    if (!s.api || !s.api->cache) return std::nullopt;
    r.values = s.trace(channel);
    const std::vector<bool> mask = s.api->mask(channel);
    if (r.values.empty()) return r;
    r.values.pop_back();  // the record spans the 12 divisions: the last point starts the next
    const std::size_t M = r.values.size();
    // Twelve divisions of `hdiv` picoseconds, in seconds, shared among M points: with hdiv = 100
    // and 1201 trace points, M is 1200 and the step is 1 ps.
    const double step = 12 * s.timebase.state().hdiv * 1e-12 / static_cast<double>(M);
    for (std::size_t i = 0; i < M; ++i) {
        r.times.push_back(static_cast<double>(i) * step);
        // Points beyond the end of the mask count as not measured.
        r.valid.push_back(i < mask.size() && mask[i]);
    }
    return r;
}

const char* spectrum_problem_text(fft::SpectrumProblem problem) {
    switch (problem) {
        case fft::SpectrumProblem::too_few_points:
            return "Not enough points";
        case fft::SpectrumProblem::acquiring:
            return "Waiting for all points to be acquired...";
        case fft::SpectrumProblem::not_finite:
            return "The record holds infinite values";
        case fft::SpectrumProblem::none:
            break;
    }
    return "";
}

}  // namespace zn::app

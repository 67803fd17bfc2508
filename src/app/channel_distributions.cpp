/*
 * Pairs the time axis with one channel's cached CDF views, building one distribution per time
 * point.
 */
#include "app/channel_distributions.h"

#include "app/session.h"

#include <algorithm>

namespace zn::app {

ChannelDistributions channel_distributions(const Session& s, int channel) {
    ChannelDistributions out;
    if (!s.api || !s.api->cache || !s.api->ts || channel < 0 || channel >= s.api->CHANNELS) return out;
    const backend::CdfViews views = s.api->cdf();
    const std::vector<double>& axis = *s.api->ts;
    // Only points that both the axis and the cache hold are kept: 500 times with T = 400 give 400,
    // and a negative T gives none.
    const std::size_t n = std::min(axis.size(), static_cast<std::size_t>(std::max(0, views.T)));
    out.times.assign(axis.begin(), axis.begin() + static_cast<long>(n));
    out.points.resize(n);
    for (std::size_t t = 0; t < n; ++t) {
        const int i = static_cast<int>(t);
        out.points[t] = eye::row_distribution(views.v(channel, i), views.cdf(channel, i), views.n(channel, i),
                                              views.levels(channel, i));
    }
    return out;
}

}  // namespace zn::app

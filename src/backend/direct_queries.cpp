// Firmware below revision 14 with many query points: the program bisects the
// voltage range itself with direct queries.
#include "backend/frame_codec.h"
#include "backend/link_text.h"
#include "backend/zentrel.h"

#include <algorithm>
#include <cmath>

namespace zn::backend {

// Sends one threshold code per channel in a single line, so codes 100 and 200 go out as "@100
// 200\r". The result holds one pair of counts per channel; with no connection the empty answer
// makes the parser throw.
std::vector<std::pair<double, double>> Zentrel::_direct_request(const std::vector<long long>& codes,
                                                                const std::function<void()>& prepare) {
    std::string request = "@";
    for (std::size_t i = 0; i < codes.size(); ++i) request += (i ? " " : "") + std::to_string(codes[i]);
    request += "\r";
    _write(request, prepare);
    return parse_direct_answer(_conn ? _conn->read_until(DEVICE_TAG) : std::string(), codes.size());
}

// Each channel keeps a sorted list of codes and a parallel list of CDF values. Both start with the
// two bounds and gain one point per round, so _k - 2 rounds leave _k points for a _k of at least
// 2.
CdfSet Zentrel::_direct_queries(std::optional<std::span<const ChannelBounds>> bounds,
                                const std::function<void()>& prepare) {
    const Codes codes = _codes(bounds);
    const std::size_t C = static_cast<std::size_t>(_n_channels);
    std::vector<std::vector<long long>> code(C);
    std::vector<std::vector<double>> cdf(C);
    auto ask = [&](const std::vector<long long>& request) {
        std::vector<double> values;
        // The pair 30 and 10 becomes 0.25. parse_direct_answer has already refused pairs that sum
        // to zero.
        for (const auto& [a, b] : _direct_request(request, prepare)) values.push_back(b / (a + b));
        return values;
    };
    std::vector<long long> lows(C), highs(C);
    for (std::size_t c = 0; c < C; ++c) {
        lows[c] = static_cast<long long>(codes.low[c]);
        highs[c] = static_cast<long long>(codes.high[c]);
    }
    const auto lo_cdf = ask(lows);
    const auto hi_cdf = ask(highs);
    for (std::size_t c = 0; c < C; ++c) {
        code[c] = {lows[c], highs[c]};
        cdf[c] = {lo_cdf[c], hi_cdf[c]};
    }
    for (long long step = 0; step < _k - 2; ++step) {
        std::vector<long long> request(C);
        for (std::size_t c = 0; c < C; ++c) {
            std::size_t best = 0;
            double best_product = -INFINITY;
            for (std::size_t j = 0; j + 1 < code[c].size(); ++j) {
                const long long width = code[c][j + 1] - code[c][j];
                // The interval with the largest CDF rise times width is halved next: a rise of 0.5
                // over 1000 codes scores 500 and beats 0.1 over 4000. Intervals of 200 codes or
                // fewer score 0, which steers later queries to wider ones.
                const double product = width > 200 ? (cdf[c][j + 1] - cdf[c][j]) * static_cast<double>(width) : 0.0;
                if (product > best_product) {
                    best_product = product;
                    best = j;
                }
            }
            request[c] = (code[c][best] + code[c][best + 1]) / 2;
        }
        const auto values = ask(request);
        for (std::size_t c = 0; c < C; ++c) {
            // The same index serves both lists, which keeps the codes sorted and each CDF value
            // beside its code.
            const auto at = std::lower_bound(code[c].begin(), code[c].end(), request[c]) - code[c].begin();
            code[c].insert(code[c].begin() + at, request[c]);
            cdf[c].insert(cdf[c].begin() + at, values[c]);
        }
    }
    // Every round adds one point to every channel, so the first channel's count holds for all.
    const int n = static_cast<int>(code[0].size());
    if (n > VT_QUERIES - 2)
        throw LinkError(LinkFault::too_many_points, "Too many query points!", {static_cast<double>(n)});
    std::vector<double> v(C * static_cast<std::size_t>(n)), c_out(v.size());
    for (std::size_t c = 0; c < C; ++c) {
        for (int j = 0; j < n; ++j) {
            const std::size_t k = c * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
            // Codes 0 to 65535 span -1.5 to 1.5 before scaling; with scale 1 and offset 100 the
            // top code becomes 1.4 V.
            v[k] = (static_cast<double>(code[c][static_cast<std::size_t>(j)]) / 65535 * 3 - 1.5) * _scales[c] -
                _offsets[c] * 0.001;
            c_out[k] = cdf[c][static_cast<std::size_t>(j)];
        }
    }
    CdfSet out = frame_points(_n_channels, n, v, c_out);
    out.trigger_rate = 10;
    return out;
}

}  // namespace zn::backend

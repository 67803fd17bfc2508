// Parsing one CDF frame of the device link; the frame's transfer at 921600
// baud takes about 10 bits per byte.
#include "backend/zentrel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zn::backend;

// Builds a frame as header, payload and tag. The payload holds, query by query, four bytes per
// channel: a 16-bit code, then a 16-bit p, high byte first. n must be at least 2, because the
// ramps divide by n - 1.
std::string make_frame(int channels, int n) {
    std::string payload;
    for (int j = 0; j < n; ++j) {
        for (int c = 0; c < channels; ++c) {
            // The code climbs from 10000 to 55000 while p falls from 65535 to 0, so both fit 16
            // bits. With n = 42, j = 1 gives 11097 and 63937.
            const int code = 10000 + 45000 * j / (n - 1);
            const int p = 65535 - 65535 * j / (n - 1);
            payload += static_cast<char>(code >> 8);
            payload += static_cast<char>(code & 0xFF);
            payload += static_cast<char>(p >> 8);
            payload += static_cast<char>(p & 0xFF);
        }
    }
    std::string header = "1 4096 205 123456 " + std::to_string(n) + "\r\n";
    // For n = 252 the text is 23 characters with its line end, so 13 spaces go in front.
    header.insert(0, 36 - header.size(), ' ');  // the longest header: found at the last try
    return header + payload + std::string(DEVICE_TAG);
}

void BM_parse_frame(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const std::string frame = make_frame(channels, n);
    std::vector<int> enabled;
    for (int c = 0; c < channels; ++c) enabled.push_back(c);
    const std::vector<double> scales(static_cast<std::size_t>(channels), 1.0),
        offsets(static_cast<std::size_t>(channels), 1.0);
    for (auto _ : state) benchmark::DoNotOptimize(parse_cdf_frame(frame, channels, enabled, 4, scales, offsets));
    // A computed figure, not a measured one, in microseconds like the parse time beside it.
    state.counters["transfer_us"] = static_cast<double>(frame.size()) * 10.0 / 921600.0 * 1e6;
}
BENCHMARK(BM_parse_frame)->Args({8, 252})->Args({4, 42})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Export writers for 8 channels x 3072 points: CSV and NPY traces, and a raw
// CDF archive of 8 x 3072 x 256 slots; each beside a plain write of the same
// number of bytes, with the bytes per second written.
#include "core/atomic_file.h"
#include "core/trace_files.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Set during static initialisation, before main runs. The export timings therefore depend on the
// file system behind the temporary folder: one held in memory makes a sync almost free, a disk
// does not.
const std::filesystem::path DIR = std::filesystem::temp_directory_path();
// A raw array has K * T * Q = 8 * 3072 * 256 = 6,291,456 doubles, about 50 MB.
constexpr std::size_t T = 3072, K = 8, Q = 256;

// Builds the same table at each call, so an export and its plain counterpart handle identical
// numbers. The time step 0.0625 is exact in binary and short as text (10, 10.0625, 10.125), while
// the sines need many digits, so the CSV writer meets both kinds of number.
zn::TraceTable table() {
    zn::TraceTable t;
    t.columns.assign(K, {});
    for (std::size_t i = 0; i < T; ++i) {
        t.time.push_back(10 + 0.0625 * static_cast<double>(i));
        for (std::size_t c = 0; c < K; ++c)
            t.columns[c].push_back(0.25 * std::sin(0.01 * static_cast<double>(i * (c + 1))) + 1e-4 * double(c));
    }
    return t;
}

// Gives one heading per column, in the order of table()'s columns, so that K sizes both.
std::vector<std::string> names() {
    std::vector<std::string> n;
    for (std::size_t c = 0; c < K; ++c) n.push_back("Channel " + std::to_string(c + 1) + " Voltage (V)");
    return n;
}

// Fills the flat arrays with the query as the fastest index. Each run of Q slots is the same ramp,
// so the order of channels and points makes no difference to the data.
zn::RawCdf raw() {
    zn::RawCdf r;
    r.time = table().time;
    r.channels = K;
    r.queries = Q;
    // One count for each pair of channel and point, 24,576 in all, every one set to the full 256
    // queries.
    r.n.assign(K * T, Q);
    r.vs.resize(K * T * Q);
    r.ys.resize(K * T * Q);
    for (std::size_t i = 0; i < r.vs.size(); ++i) {
        // The remainder restarts the ramp every 256 slots: slot 255 gives 0.255 and slot 256 gives
        // 0 again. The ys beside it climb from 0 to 255/256, so they stay just below 1.
        r.vs[i] = 1e-3 * static_cast<double>(i % Q);
        r.ys[i] = static_cast<double>(i % Q) / Q;
    }
    return r;
}

// The same bytes written with plain POSIX calls, no formatting, no sync.
void plain_write(const std::filesystem::path& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing hands the last buffered bytes to the kernel, so the timed call covers the whole
    // write as far as the page cache.
    std::fclose(f);
}

// Call it after the timing loop, when iterations() holds the final count. `bytes` is the size of
// one file: the library multiplies nothing itself, so the total is formed here, while file_MB
// stays per file, in units of 10^6 bytes. The rate is per CPU second, the library's default, so
// time spent waiting for a disk shows in the wall time and not in the rate.
void report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_csv_format(benchmark::State& state) {
    const zn::TraceTable t = table();
    const auto n = names();
    std::size_t bytes = 0;
    // Taking the size uses the result and keeps the call from being optimised away. Each pass
    // yields the same text, so the last size stands for all.
    for (auto _ : state) bytes = zn::trace_csv(t, n).size();
    report(state, bytes);
}
BENCHMARK(BM_csv_format)->Unit(benchmark::kMillisecond);

void BM_csv_export(benchmark::State& state) {
    const zn::TraceTable t = table();
    const auto n = names();
    std::size_t bytes = 0;
    const std::filesystem::path path = DIR / "zn-bench.csv";
    for (auto _ : state) {
        // Formatting is inside the loop on purpose: the result is the cost of a whole export, to
        // be set against BM_csv_format and the two plain writes.
        const std::string csv = zn::trace_csv(t, n);
        zn::write_file_atomic(path, csv);
        bytes = csv.size();
    }
    report(state, bytes);
}
BENCHMARK(BM_csv_export)->Unit(benchmark::kMillisecond);

void BM_csv_plain_write(benchmark::State& state) {
    // Built once outside the loop, so only the write is timed.
    const std::string csv = zn::trace_csv(table(), names());
    const std::filesystem::path path = DIR / "zn-bench-plain.csv";
    for (auto _ : state) plain_write(path, csv);
    report(state, csv.size());
}
BENCHMARK(BM_csv_plain_write)->Unit(benchmark::kMillisecond);

// The same bytes through the same replace-by-rename path (with its sync):
// what the CSV export costs beyond the number text.
void BM_csv_plain_write_atomic(benchmark::State& state) {
    const std::string csv = zn::trace_csv(table(), names());
    const std::filesystem::path path = DIR / "zn-bench-plain.csv";
    for (auto _ : state) zn::write_file_atomic(path, csv);
    report(state, csv.size());
}
BENCHMARK(BM_csv_plain_write_atomic)->Unit(benchmark::kMillisecond);

void BM_npy_export(benchmark::State& state) {
    const zn::TraceTable t = table();
    std::size_t bytes = 0;
    const std::filesystem::path path = DIR / "zn-bench.npy";
    for (auto _ : state) {
        // Both the conversion to an array and its serialisation are timed, together with the
        // atomic write.
        const std::string npy = zn::write_npy(zn::trace_npy(t));
        zn::write_file_atomic(path, npy);
        bytes = npy.size();
    }
    report(state, bytes);
}
BENCHMARK(BM_npy_export)->Unit(benchmark::kMillisecond);

void BM_npy_plain_write(benchmark::State& state) {
    const std::string npy = zn::write_npy(zn::trace_npy(table()));
    const std::filesystem::path path = DIR / "zn-bench-plain.npy";
    for (auto _ : state) plain_write(path, npy);
    report(state, npy.size());
}
BENCHMARK(BM_npy_plain_write)->Unit(benchmark::kMillisecond);

void BM_raw_cdf_export(benchmark::State& state) {
    const zn::RawCdf r = raw();
    const std::filesystem::path path = DIR / "zn-bench.npz";
    for (auto _ : state) zn::write_npz(path, zn::raw_cdf_npz(r));
    // The writer goes straight to the path, so the size is read back from the finished file.
    report(state, std::filesystem::file_size(path));
}
BENCHMARK(BM_raw_cdf_export)->Unit(benchmark::kMillisecond);

void BM_raw_cdf_plain_write(benchmark::State& state) {
    const std::filesystem::path archive = DIR / "zn-bench.npz";
    // Writes its own archive, so this benchmark also works when a filter selects it alone.
    zn::write_npz(archive, zn::raw_cdf_npz(raw()));
    // Only the length matches the archive; the content is zero bytes, which a plain write copies
    // like any others.
    std::string bytes(std::filesystem::file_size(archive), '\0');
    const std::filesystem::path path = DIR / "zn-bench-plain.npz";
    for (auto _ : state) plain_write(path, bytes);
    report(state, bytes.size());
}
BENCHMARK(BM_raw_cdf_plain_write)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

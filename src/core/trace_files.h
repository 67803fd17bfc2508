#pragma once
// Trace and CDF data as files other tools read (CSV, NPY, NPZ), and back.
// Writers build the bytes; readers check a whole file before handing any of
// it out.

#include "core/npy.h"

#include <cstddef>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zn {

class TraceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A time axis (ns) and value columns of the same length.
struct TraceTable {
    std::vector<double> time;
    std::vector<std::vector<double>> columns;
};

// The raw CDF of k channels over T points: per channel and point the number
// of valid query slots and `queries` query voltages and CDF values.
struct RawCdf {
    std::vector<double> time;  // T
    std::size_t channels = 0;
    std::size_t queries = 0;
    std::vector<double> n;   // channels x T
    std::vector<double> vs;  // channels x T x queries
    std::vector<double> ys;  // channels x T x queries
};

// "# Time (ns),<name>,..." then one line per point, "\r\n" between lines and
// none after the last; shortest round-trip numbers, "nan" where missing.
std::string trace_csv(const TraceTable& table, const std::vector<std::string>& names);
// T x (k + 1) little-endian doubles, C order: time, then the columns.
NpyArray trace_npy(const TraceTable& table);
// Members "time", "n", "vs", "ys".
std::map<std::string, NpyArray> raw_cdf_npz(const RawCdf& cdf);
// Members "time" (T), "voltage" (bins), "probability_density" (T x bins).
std::map<std::string, NpyArray> density_npz(const std::vector<double>& time, const std::vector<double>& voltage,
                                            const std::vector<double>& density);

// The most a trace file to import may hold.
inline constexpr std::size_t TRACE_FILE_LIMIT = std::size_t{1} << 30;
// An import makes one reference channel of every value column, and there are
// 26 reference letters: a table with more is refused as soon as that shows.
inline constexpr std::size_t TRACE_MAX_VALUE_COLUMNS = 26;

// Lines whose first field begins with "#" are skipped; every other line is
// a row of decimal numbers, all rows as long, at least two columns.
TraceTable parse_trace_csv(std::string_view text);
// A 2-D array of at least two columns, one row per point.
TraceTable trace_table(const NpyArray& array);
// An archive with "time", "n", "vs" and "ys" of matching shapes.
RawCdf raw_cdf(const std::map<std::string, NpyArray>& archive);
// The members a raw CDF archive is read for (nothing else is inflated).
inline const NpzMembers RAW_CDF_MEMBERS{{"time", "n", "vs", "ys"}, {}};

// An array's elements as doubles in C order: little-endian float64,
// float32, int64 or int32 (native byte order of this machine).
std::vector<double> npy_doubles(const NpyArray& array);
NpyArray npy_of(std::vector<std::size_t> shape, std::span<const double> values);

}  // namespace zn

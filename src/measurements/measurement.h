#pragma once
// What every measurement takes and gives: the argument record, the result
// record and the failure whose text the measurement bar shows.

#include "measurements/measured_channel.h"

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zn::meas {

// A marker point (ns, displayed V); NO_MARKER in both places means none.
using Point = std::array<double, 2>;
inline constexpr double NO_MARKER = -9e9;
inline constexpr Point NO_POINT{NO_MARKER, NO_MARKER};

using Bounds2 = std::array<double, 2>;

// Seconds per nanosecond: times inside measurements are ns, results are SI.
inline constexpr double NS = 1e-9;

struct MeasurementResult {
    double val = NAN;  // NaN: not defined for this kind of channel
    Point p1 = NO_POINT, p2 = NO_POINT;
    std::optional<std::string> err;   // jitter: the failure text shown instead of a value
    std::vector<double> t, p;         // jitter: times (ns) in the region and in-band fractions
    std::optional<Bounds2> t_bounds;  // jitter: the region used, ns
    std::optional<Bounds2> v_bounds;  // jitter: the band used, V
};

// A measurement that cannot be taken; what() is the text shown in its place.
class MeasurementFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MeasurementArgs {
    const MeasuredChannel& channel;
    const MeasuredChannel* rel_ch = nullptr;         // the reference channel, if any
    std::optional<Bounds2> t_bounds;                 // jitter region kept by the caller, ns
    std::optional<Bounds2> v_bounds;                 // V
    std::optional<double> cursor_ns = std::nullopt;  // cursor 1's time, where it is placed
};

// The failure texts.
namespace text {
inline constexpr const char* EDGE_NOT_FOUND = "Edge not found";
inline constexpr const char* FULL_PERIOD_REQUIRED = "Full period required";
inline constexpr const char* BOTH_EDGES_REQUIRED = "Both edges required";
inline constexpr const char* INSUFFICIENT_STATISTICS = "Insufficient statistics";
inline constexpr const char* NOT_IN_IMPORT = "Data not available in import";
inline constexpr const char* NOT_WITH_DEEMBEDDING = "Not compatible with de-embedding";
// An empty selection: nothing measured at any point of the record.
inline constexpr const char* NO_DATA = "No data";
inline constexpr const char* REFERENCE_REQUIRED = "Reference channel required";
// Shown for a NaN value: the measurement is for vector traces.
inline constexpr const char* VECTOR_TRACE_REQUIRED = "Vector trace required";
// A level or crossing of a trace that holds an infinite value.
inline constexpr const char* INFINITE_VALUES = "Infinite values in the trace";
inline constexpr const char* NOT_TDR = "Not in TDR view: show the channel in rho or ohms";
inline constexpr const char* PLACE_CURSOR = "Place cursor 1";
}  // namespace text

}  // namespace zn::meas

#pragma once
// A channel as the measurements see it: plain arrays and the live statistics
// views, with the valid mask and the views the measurement functions read.
// Times are ns, values displayed volts; the statistics are raw (unattenuated).

#include "core/channel_data.h"
#include "measurements/eye_distribution.h"
#include "measurements/tdr.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zn::meas {

struct PeriodCrossings {
    double mean = 0;                // the level crossed
    std::vector<double> crossings;  // all one direction, ns
    std::vector<double> spacings;   // successive spacings kept (longer than noise double crossings), ns
};

// Times and values the timing and amplitude measurements see: the channel's
// own arrays when every point is kept, else the kept points' copies.
struct TraceView {
    std::span<const double> t, y;
    bool infinite = false;  // some value is +inf or -inf
    bool ascending = true;  // every time later than the one before (an axis)
    bool empty() const { return y.empty(); }
    std::vector<double> kept_t, kept_y;  // what t and y show when points were left out
    // period_crossings' answer for this view, once asked: the crossings or
    // the failure's text.
    mutable std::optional<PeriodCrossings> periods;
    mutable std::optional<std::string> periods_failure;
};

// Where a channel keeps its view. The view may show the channel's own
// arrays, so a copy of the channel starts empty; a move keeps it (the arrays
// move with their storage).
struct ViewSlot {
    std::shared_ptr<const TraceView> view;
    ViewSlot() = default;
    ViewSlot(const ViewSlot&) {}
    ViewSlot& operator=(const ViewSlot&) {
        view.reset();
        return *this;
    }
    ViewSlot(ViewSlot&&) noexcept = default;
    ViewSlot& operator=(ViewSlot&&) noexcept = default;
};

struct MeasuredChannel {
    int index = 0;
    bool pseudo = false;  // a reference or math channel
    bool vector = true;   // shown as a vector trace (else multi-valued)
    double attenuation = 1;
    bool deembedded = false;  // a de-embedding filter shapes its trace
    // The time axis (instrument channels and multi-valued pseudo channels) or
    // a vector pseudo channel's own times, and the displayed values there.
    std::vector<double> times;
    std::vector<double> values;
    // Per-point statistics: every instrument channel, multi-valued pseudo
    // channels. Views of live data, read at each call.
    std::optional<MultivalRecord> stats;
    double samples = 1;  // triggers behind each of the statistics' CDF values
    // Shown as a TDR step response (in rho or ohms): what the impedance
    // measurements read it with. None in volts.
    struct Tdr {
        tdr::Calibration calibration;
        double z0 = 50;           // ohms
        double reference_ns = 0;  // the reference plane
        double vprop = 1;         // of the distance units
    };
    std::optional<Tdr> tdr;

    // Points the views cover: never more than every array holds.
    std::size_t size() const;
    // Multi-valued statistics are measured (not only a trace).
    bool multivalued() const { return !vector && stats.has_value(); }

    // trace_view's result, made once for every measurement of this channel;
    // filled on first use (the arrays above must not change after that).
    mutable ViewSlot view;
};

// Whether each point holds data: a vector pseudo channel's value is a number,
// any other channel's point has queries.
std::vector<char> valid_mask(const MeasuredChannel& c);

// The valid points' times and values. Points whose value is not a number are
// left out too (references of a partial sweep, math results): NaN means no
// data. An infinite value stays, so that a mean or an extreme reads infinite.
const TraceView& trace_view(const MeasuredChannel& c);

// The same for measurements that find levels and crossings, which an
// infinite value would make meaningless: MeasurementFailure then.
const TraceView& finite_view(const MeasuredChannel& c);

// The means of the first- and second-moment terms over the valid points,
// unattenuated; nothing without statistics or valid points.
struct MomentMeans {
    double x, x2;
};
std::optional<MomentMeans> moment_means(const MeasuredChannel& c);

// The channel's measured distribution at each point of its axis, for the eye
// and jitter measurements: views of its statistics. Throws the failure to
// show for a channel without them (an imported trace, a de-embedded one, no
// data).
std::vector<eye::Distribution> measured_distributions(const MeasuredChannel& c);

}  // namespace zn::meas

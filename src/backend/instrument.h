#pragma once
// What the sampler requires of an instrument object: the real device link and
// the emulated instrument implement it alike.

#include <chrono>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zn::backend {

// The instrument saw no trigger; the sampler falls back to free-running.
// The longest a wait on the instrument goes without polling the sampler
// (its heartbeat and close request).
inline constexpr std::chrono::milliseconds WAIT_SLICE{100};

// Raised when the sampler is asked to close while the instrument is being
// waited for (a read, a reconnect): the wait ends with it.
class CloseRequested : public std::runtime_error {
public:
    CloseRequested() : std::runtime_error("close requested") {}
};

class NoTriggerError : public std::runtime_error {
public:
    NoTriggerError() : std::runtime_error("No trigger") {}
};

// What kind of unexpected answer a link error is; the sampler reacts by kind.
enum class LinkFault {
    data_length,       // a frame whose payload fits no header length
    sentry_missing,    // a frame or answer without the device tag
    prefix_length,     // a frame header that is not five fields
    malformed_header,  // a frame header whose fields are not integers
    too_many_points,   // more query points than a slot holds
    delay_underflow,   // the instrument refused a delay as too short
    rejected,          // any other text answer that was not the expected one
    firmware,          // a firmware packet or chunk not acknowledged
    update_broken,     // the firmware update lost its instrument (values: the reason)
};

// An answer was not the expected one. Some carry numbers (for example the
// received and expected payload lengths).
class LinkError : public std::runtime_error {
public:
    LinkError(LinkFault kind, const std::string& message, std::vector<double> values = {})
        : std::runtime_error(message), kind(kind), values(std::move(values)) {}
    LinkFault kind;
    std::vector<double> values;
};

// A number in an instrument answer that could not be read.
class MalformedNumberError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Acquisition bounds (low, high) in volts, one pair per channel.
struct ChannelBounds {
    double low = 0, high = 0;
};

// One CDF per channel: rows of m query voltages and m CDF values, row-major.
struct CdfSet {
    int channels = 0;
    int m = 0;
    std::vector<double> v;    // channels x m, ascending per row
    std::vector<double> cdf;  // channels x m
    double trigger_rate = 0;  // million triggers per second

    std::span<double> v_row(int c) { return {v.data() + static_cast<std::size_t>(c) * m, static_cast<std::size_t>(m)}; }
    std::span<double> cdf_row(int c) {
        return {cdf.data() + static_cast<std::size_t>(c) * m, static_cast<std::size_t>(m)};
    }
    std::span<const double> v_row(int c) const {
        return {v.data() + static_cast<std::size_t>(c) * m, static_cast<std::size_t>(m)};
    }
    std::span<const double> cdf_row(int c) const {
        return {cdf.data() + static_cast<std::size_t>(c) * m, static_cast<std::size_t>(m)};
    }
};

class Instrument {
public:
    virtual ~Instrument() = default;

    int _firmware_revision = 0;
    long long _serial = 0;
    std::vector<double> _offsets;  // mV, one per channel

    virtual double trigger_level() const = 0;
    virtual void set_trigger_level(double volts) = 0;
    virtual std::string trigger_edge() const = 0;  // "rising" or "falling"
    virtual void set_trigger_edge(const std::string& edge) = 0;
    virtual double trigger_holdoff() const = 0;  // ns
    virtual void set_trigger_holdoff(double ns) = 0;
    virtual void set_fast_mode(bool on) = 0;

    virtual void set_nmin(double nmin, double nmax, double k) = 0;
    // Triggered CDFs at `delay` ns; throws NoTriggerError without a trigger.
    virtual CdfSet get_cdf(double delay, std::span<const ChannelBounds> bounds, std::optional<double> next_t) = 0;
    // Free-running CDFs; without bounds over the whole range.
    virtual CdfSet get_cdf_unsync(std::optional<std::span<const ChannelBounds>> bounds) = 0;
    virtual void calibrate_timebase() = 0;
    // Firmware update; `status` is the 8-cell update status register.
    virtual void dfu(std::span<double> status) = 0;
    virtual void reset_settings() = 0;
};

}  // namespace zn::backend

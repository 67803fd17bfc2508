#pragma once
// One channel's state as plain values: what the sidebar's controls edit and
// show, what the display draws from and what a settings document stores, and
// the data a reference or math channel holds. No widget and no display
// needed, so a document can be applied with no window at all.

#include "app/model/math_state.h"
#include "app/model/observable.h"
#include "core/channel_data.h"
#include "measurements/tdr.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zn::app {

inline constexpr int N_CH = 34;
// Instrument channels come first; the others are math and reference channels.
inline constexpr int N_HW_CH = 8;
inline constexpr const char* LABELS = "12345678ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The channel read as a TDR step response: its vertical unit, the reference
// impedance, where the incident level is read and where the line begins,
// and the calibration taken from the trace (in displayed volts).
struct TdrSettings {
    tdr::Unit unit = tdr::Unit::volts;
    double z0 = 50;                               // ohms
    std::optional<std::array<double, 2>> region;  // s; none: the first plateau after the launch
    std::optional<double> reference;              // s; none: the launch step
    std::optional<tdr::Calibration> calibration;
    bool operator==(const TdrSettings&) const = default;
    // The reference plane in ns: the one set, else the calibration's launch.
    double reference_ns() const;
};
inline constexpr double MIN_Z0 = 1, MAX_Z0 = 1e6;

struct ChannelSettings {
    bool visible = true;
    bool vector = false;        // a single-valued line instead of the density
    double scale = 0.2;         // V/div
    bool scale_manual = false;  // typed in rather than picked from the steps
    double offset = 0;          // V
    double attenuation = 1;     // probe factor
    double shift = 0;           // s, references only
    int intensity = 0;          // brightness, -100..150
    bool color_grading = false;
    bool minmax_hold = false;
    std::array<int, 3> minmax_rgb{255, 0, 0};
    std::string custom_label;
    // A de-embedding is in force (set by installing one; restored with the
    // de-embedding records, not stored with the channel).
    bool deembedded = false;
    TdrSettings tdr;
    bool operator==(const ChannelSettings&) const = default;
    // Shown as rho or ohms: a unit other than volts, with its calibration.
    bool tdr_view() const { return tdr.unit != tdr::Unit::volts && tdr.calibration.has_value(); }
};

// The scale drop-down's steps, largest first.
struct ScaleStep {
    const char* text;
    double volts;
};
const std::vector<ScaleStep>& scale_steps();
bool is_scale_step(double volts);

// The theme colour of a channel index, "#rrggbb".
std::string channel_color(int index, bool light);

inline constexpr double MIN_ATTENUATION = 1, MAX_ATTENUATION = 10000;
inline constexpr double MIN_SHIFT = -1e-6, MAX_SHIFT = 1e-6;
inline constexpr double MIN_SCALE = 0.001, MAX_SCALE = 10000;

class ChannelModel : public Observable<ChannelSettings> {
public:
    using json = nlohmann::ordered_json;

    explicit ChannelModel(int index, bool math = false);

    const int index;
    const bool pseudo;  // a reference or math channel (index 8 and up)
    const bool math;

    std::string name() const { return std::string(1, LABELS[index]); }
    // The custom label, else "CH1" or "REF A".
    std::string display_label() const;
    // The visible voltage window (V, as shown): 6 divisions either side of the offset.
    std::pair<double, double> bounds() const;

    // A scale off the steps is a typed-in scale.
    void set_scale(double volts);
    void set_offset(double volts) { set(&ChannelSettings::offset, volts); }
    void set_visible(bool on) { set(&ChannelSettings::visible, on); }
    void set_vector(bool on) { set(&ChannelSettings::vector, on); }
    void set_attenuation(double factor);
    void set_shift(double seconds);
    void set_tdr(const TdrSettings& t) { set(&ChannelSettings::tdr, t); }

    // The document's "header", "settings" and "adv_settings" sections.
    json to_json() const;
    // The settings a section describes, checked; throws std::exception on a
    // malformed section. `versioned`: documents without a version stored the
    // scale in mV/div.
    ChannelSettings parse(const json& section, bool versioned) const;

private:
    static json sections(const ChannelSettings& s);

public:
    // What a reference or math channel holds (instrument channels read the
    // sample cache instead).
    ChannelData data;
    bool multivalued() const { return pseudo && data.multi != nullptr; }
    // The held statistics record remapped onto the current time axis; reset
    // whenever the axis or the shift changes.
    std::optional<MultivalRecord> multival;
    std::optional<MinMaxState> max_cache;  // min/max hold
    MathState expression;                  // math channels only
};

}  // namespace zn::app

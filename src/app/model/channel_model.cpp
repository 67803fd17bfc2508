/*
 * Applies the rules for one channel's settings and converts them to and from their JSON form. The
 * setters limit values to their allowed ranges; scale and attenuation changes edit a copy of the
 * state and assign it once, so the fields that belong together change together. parse also works
 * on a copy and returns it without assigning, so a document that throws halfway leaves the channel
 * unchanged.
 */
#include "app/model/channel_model.h"

#include "core/json_read.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zn::app {

namespace {

// Each row holds the colour for a light background, then the one for a dark background. Rows 8 to
// 11 repeat rows 4 to 7, so channels 4 and 8 look alike, and channel_color wraps back to row 0 at
// index 12.
constexpr const char* kColors[12][2] = {
    {"#909000", "#ffff00"}, {"#006090", "#00c0ff"}, {"#900090", "#ff00ff"}, {"#009030", "#00f050"},
    {"#c05000", "#ff7f00"}, {"#c00000", "#ff0000"}, {"#5000c0", "#c000ff"}, {"#000000", "#ffffff"},
    {"#c05000", "#ff7f00"}, {"#c00000", "#ff0000"}, {"#5000c0", "#c000ff"}, {"#000000", "#ffffff"},
};

}  // namespace

const std::vector<ScaleStep>& scale_steps() {
    // Listed from largest to smallest, and auto setup takes the earlier entry when two are equally
    // near, so the order decides ties.
    static const std::vector<ScaleStep> steps = {
        {"5 V/div", 5},      {"2 V/div", 2},      {"1 V/div", 1},      {"500 mV/div", 0.5}, {"200 mV/div", 0.2},
        {"100 mV/div", 0.1}, {"50 mV/div", 0.05}, {"20 mV/div", 0.02}, {"10 mV/div", 0.01}, {"5 mV/div", 0.005},
    };
    return steps;
}

bool is_scale_step(double volts) {
    // The comparison is exact: a computed value that differs from 0.2 only in its last bit is not
    // a step and counts as a manual scale.
    return std::any_of(scale_steps().begin(), scale_steps().end(),
                       [volts](const ScaleStep& s) { return s.volts == volts; });
}

std::string channel_color(int index, bool light) { return kColors[index % 12][light ? 0 : 1]; }

ChannelModel::ChannelModel(int index_, bool math_) : index(index_), pseudo(index_ >= N_HW_CH), math(math_) {
    // An index out of range throws here, so no model can exist with one that the colour table
    // could not handle.
    if (index_ < 0 || index_ >= N_CH) throw std::out_of_range("channel index " + std::to_string(index_));
}

std::string ChannelModel::display_label() const {
    if (!state().custom_label.empty()) return state().custom_label;
    return (index < 8 ? "CH" : "REF ") + name();
}

std::pair<double, double> ChannelModel::bounds() const {
    // The screen spans 12 divisions around minus the offset: an offset of 0.5 and a scale of 0.2
    // give -1.7 to 0.7.
    const double o = state().offset, s = state().scale;
    return {-o - 6 * s, -o + 6 * s};
}

void ChannelModel::set_scale(double volts) {
    ChannelSettings next = state();
    next.scale = std::clamp(volts, MIN_SCALE, MAX_SCALE);
    // The flag only ever turns on here: choosing a listed step later does not clear it. The
    // limited value is tested, not the one passed in.
    next.scale_manual = next.scale_manual || !is_scale_step(next.scale);
    assign(next);
}

void ChannelModel::set_attenuation(double factor) {
    ChannelSettings next = state();
    next.attenuation = std::clamp(factor, MIN_ATTENUATION, MAX_ATTENUATION);
    // A TDR calibration is in displayed volts: it scales with the trace.
    if (next.tdr.calibration) {
        // The ratio uses the limited factor, so the calibration changes exactly as much as the
        // trace does. Going from 1 to 10 turns a base of 0.02 into 0.2; launch and rise are times
        // and stay as they are.
        const double k = next.attenuation / state().attenuation;
        next.tdr.calibration->base *= k;
        next.tdr.calibration->incident *= k;
    }
    assign(next);
}

void ChannelModel::set_shift(double seconds) {
    set(&ChannelSettings::shift, std::clamp(seconds, MIN_SHIFT, MAX_SHIFT));
}

double TdrSettings::reference_ns() const {
    // A reference that has been set is in seconds, so 3e-9 gives 3. The calibration's launch is in
    // ns already and stands in when there is none; without either the result is 0.
    if (reference) return *reference * 1e9;
    return calibration ? calibration->launch : 0;
}

namespace {

using json = nlohmann::ordered_json;

// Both the writer and the parser use these names, so changing one makes documents saved with it
// unreadable.
constexpr std::pair<tdr::Unit, const char*> TDR_UNITS[] = {
    {tdr::Unit::volts, "V"}, {tdr::Unit::rho, "rho"}, {tdr::Unit::ohms, "ohm"}};

// An unset value is written as null, which parse_tdr treats like a missing key.
json optional_number(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

json tdr_json(const TdrSettings& t) {
    json out;
    for (const auto& [unit, name] : TDR_UNITS)
        if (unit == t.unit) out["unit"] = name;
    out["z0"] = t.z0;
    out["region"] = t.region ? json::array({(*t.region)[0], (*t.region)[1]}) : json(nullptr);
    out["reference"] = optional_number(t.reference);
    out["calibration"] = t.calibration ? json{{"base", t.calibration->base},
                                              {"incident", t.calibration->incident},
                                              {"launch", t.calibration->launch},
                                              {"rise", t.calibration->rise}}
                                       : json(nullptr);
    return out;
}

// A TDR record, checked whole: throws std::invalid_argument naming what is wrong.
TdrSettings parse_tdr(const json& j) {
    if (!j.is_object()) throw std::invalid_argument("tdr: not a record");
    TdrSettings t;
    const std::string unit = j.at("unit").get<std::string>();
    bool known = false;
    for (const auto& [u, name] : TDR_UNITS)
        if (unit == name) {
            t.unit = u;
            known = true;
        }
    if (!known) throw std::invalid_argument("tdr unit: \"" + unit + "\" is not V, rho or ohm");
    t.z0 = json_finite(j.at("z0"), "tdr z0");
    if (t.z0 < MIN_Z0 || t.z0 > MAX_Z0) throw std::invalid_argument("tdr z0: outside 1 ohm to 1 Mohm");
    if (j.contains("region") && !j["region"].is_null()) {
        const json& r = j["region"];
        if (!r.is_array() || r.size() != 2) throw std::invalid_argument("tdr region: not a [from, to] pair");
        const double a = json_finite(r[0], "tdr region"), b = json_finite(r[1], "tdr region");
        // Equal ends are refused as well, so a region always has some width.
        if (!(a < b)) throw std::invalid_argument("tdr region: its start is not before its end");
        t.region = std::array{a, b};
    }
    if (j.contains("reference") && !j["reference"].is_null())
        t.reference = json_finite(j["reference"], "tdr reference");
    if (j.contains("calibration") && !j["calibration"].is_null()) {
        const json& c = j["calibration"];
        tdr::Calibration cal;
        cal.base = json_finite(c.at("base"), "tdr calibration base");
        cal.incident = json_finite(c.at("incident"), "tdr calibration incident");
        cal.launch = json_finite(c.at("launch"), "tdr calibration launch");
        cal.rise = json_finite(c.at("rise"), "tdr calibration rise");
        if (!(cal.incident > 0)) throw std::invalid_argument("tdr calibration incident: not above 0 V");
        if (cal.rise < 0) throw std::invalid_argument("tdr calibration rise: negative");
        t.calibration = cal;
    }
    // Checked at the end, once both the unit and the calibration are known. The measurement
    // dispatcher reads the calibration of a channel in such a view without testing for it.
    if (t.unit != tdr::Unit::volts && !t.calibration)
        throw std::invalid_argument("tdr: a view in rho or ohms needs its calibration");
    return t;
}

}  // namespace

ChannelModel::json ChannelModel::to_json() const {
    const ChannelSettings& s = state();
    json out = sections(s);
    // Only a channel set up for TDR says so: other documents stay as they were.
    if (!(s.tdr == TdrSettings{})) out["adv_settings"]["tdr"] = tdr_json(s.tdr);
    return out;
}

ChannelModel::json ChannelModel::sections(const ChannelSettings& s) {
    // The manual flag is not stored. parse works it out from the scale instead: 0.3 is not a
    // listed step and comes back as manual.
    return json{{"header", {{"visible", s.visible}, {"vector", s.vector}, {"custom_label", s.custom_label}}},
                {"settings", {{"scale", s.scale}, {"offset", s.offset}}},
                {"adv_settings",
                 {{"intensity", s.intensity},
                  {"color_grade", s.color_grading},
                  {"attenuation", s.attenuation},
                  {"shift", s.shift}}}};
}

ChannelSettings ChannelModel::parse(const json& section, bool versioned) const {
    // Starting from the current settings means that keys a document may leave out, such as vector
    // or color_grade, keep the channel's present values.
    ChannelSettings s = state();
    const json& header = section.at("header");
    const json& settings = section.at("settings");
    const json& adv = section.at("adv_settings");
    s.visible = header.at("visible").get<bool>();
    if (header.contains("vector")) s.vector = header["vector"].get<bool>();
    if (header.contains("custom_label")) {
        const std::string text = header["custom_label"].get<std::string>();
        if (!text.empty()) s.custom_label = text;
    }
    double scale = json_finite(settings.at("scale"), "scale");
    // Documents without a version hold the scale in mV/div, so 200 becomes 0.2. This must come
    // before the limits, which are in volts.
    if (!versioned) scale *= 0.001;
    s.scale = std::clamp(scale, MIN_SCALE, MAX_SCALE);
    s.scale_manual = s.scale_manual || !is_scale_step(s.scale);
    s.offset = json_finite(settings.at("offset"), "offset");
    // The value is handled as a long long and limited to -100 to 150 before the cast, so the cast
    // cannot overflow; 200 becomes 150.
    constexpr long long int_max = std::numeric_limits<int>::max();
    s.intensity =
        static_cast<int>(std::clamp(json_integer(adv.at("intensity"), -int_max, int_max, "intensity"), -100LL, 150LL));
    s.attenuation = std::clamp(json_finite(adv.at("attenuation"), "attenuation"), MIN_ATTENUATION, MAX_ATTENUATION);
    s.shift = std::clamp(json_finite(adv.at("shift"), "shift"), MIN_SHIFT, MAX_SHIFT);
    if (adv.contains("color_grade")) s.color_grading = adv["color_grade"].get<bool>();
    if (adv.contains("tdr")) s.tdr = parse_tdr(adv["tdr"]);
    return s;
}

}  // namespace zn::app

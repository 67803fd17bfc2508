/*
 * Walks a settings document and throws at the first field that is missing or malformed, without
 * assigning anything to the session's models. Small helpers fetch a field, test its type and build
 * the path for the message; the section checks combine them with the models' own parsers, whose
 * results are dropped. Optional sections are checked only when present, while topbar, sidebar,
 * measurements and deembed are required.
 */
#include "app/settings_check.h"

#include "app/model/channel_model.h"
#include "app/model/deembed_record.h"
#include "app/model/measurement_list.h"
#include "app/model/timebase_model.h"
#include "core/json_read.h"
#include "core/timebase_axis.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace zn::app {

namespace {

// Every refusal names the field as a path from the document's top,
// "sidebar.channels[2].settings.scale", and says what is wrong with it.
[[noreturn]] void wrong(const std::string& path, const std::string& what) {
    throw std::invalid_argument(path + ": " + what);
}

// The empty path stands for the document's top, so "cdf" stays "cdf" there, while "timebase" under
// "topbar" becomes "topbar.timebase".
std::string member(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// What a value is, for "expected ..., found ...".
std::string kind_of(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "true or false";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a text";
    if (v.is_array()) return "a list";
    return "an object";
}

// The result refers into parent, as do those of object_at and text_at, so the document must
// outlive them.
const json& field(const json& parent, const char* key, const std::string& path) {
    if (!parent.contains(key)) wrong(member(path, key), "missing");
    return parent.at(key);
}

const json& object_at(const json& parent, const char* key, const std::string& path) {
    const json& v = field(parent, key, path);
    if (!v.is_object()) wrong(member(path, key), "expected an object, found " + kind_of(v));
    return v;
}

void expect_bool(const json& parent, const char* key, const std::string& path) {
    const json& v = field(parent, key, path);
    if (!v.is_boolean()) wrong(member(path, key), "expected true or false, found " + kind_of(v));
}

double finite_at(const json& parent, const char* key, const std::string& path) {
    const json& v = field(parent, key, path);
    if (!v.is_number()) wrong(member(path, key), "expected a number, found " + kind_of(v));
    const double x = v.get<double>();
    if (!std::isfinite(x)) wrong(member(path, key), "expected a finite number");
    return x;
}

const std::string& text_at(const json& parent, const char* key, const std::string& path) {
    const json& v = field(parent, key, path);
    if (!v.is_string()) wrong(member(path, key), "expected a text, found " + kind_of(v));
    return v.get_ref<const std::string&>();
}

// The match is exact, with no trimming or number parsing. No return is needed after the loop
// because wrong() does not come back.
double step_of(const std::vector<BaseStep>& steps, const std::string& text, const std::string& path) {
    for (const BaseStep& s : steps)
        if (text == s.text) return s.ps;
    wrong(path, "\"" + text + "\" is not one of the choices");
}

// A section's own reader refused it: its text, under the section's path.
template <class Read>
void read_under(const std::string& path, Read&& read) {
    // Whatever std::exception the reader throws leaves here as std::invalid_argument, so callers
    // need not know the exception types of each model's parser.
    try {
        read();
    } catch (const std::exception& e) {
        wrong(path, readable_error(e));
    }
}

void check_timebase(const json& s, const std::string& path) {
    // A section without "pu" counts as the ordinary face, the same default apply_timebase_section
    // uses. The conditional yields a temporary, which the const reference keeps alive to the end
    // of the function.
    const json& pu = s.contains("pu") ? s.at("pu") : json(false);
    if (!pu.is_boolean()) wrong(member(path, "pu"), "expected true or false, found " + kind_of(pu));
    // Only the fields of the chosen face are filled in; the others keep their defaults, and the
    // other face's keys are not looked at even if the section has them.
    TimebaseState candidate;
    if (pu.get<bool>()) {
        candidate.power_user = true;
        candidate.pu_start = finite_at(s, "start", path);
        candidate.pu_end = finite_at(s, "end", path);
        candidate.pu_step = finite_at(s, "res", path);
    } else {
        candidate.points_per_div =
            static_cast<int>(step_of(resolution_steps(), text_at(s, "resolution", path), member(path, "resolution")));
        candidate.base_ps = step_of(base_steps(), text_at(s, "base", path), member(path, "base"));
        candidate.position = finite_at(s, "position", path);
    }
    // What applying it would give: refused here rather than half-way through.
    if (!TimebaseModel::usable(TimebaseModel::derive(candidate)))
        wrong(member(path, candidate.power_user ? "start" : "position"),
              std::string("gives no time axis the instrument can sweep (") + AXIS_UNUSABLE + ")");
}

void check_topbar(const json& doc) {
    const json& top = object_at(doc, "topbar", "");
    read_under("topbar.trigger", [&] { session().trigger.parse(object_at(top, "trigger", "topbar")); });
    check_timebase(object_at(top, "timebase", "topbar"), "topbar.timebase");
    expect_bool(object_at(top, "cursors", "topbar"), "enabled", "topbar.cursors");
}

void check_sidebar(const json& doc, bool versioned) {
    const json& side = object_at(doc, "sidebar", "");
    const json& list = field(side, "channels", "sidebar");
    if (!list.is_array()) wrong("sidebar.channels", "expected a list, found " + kind_of(list));
    // Checked against fresh models, so the document can be checked before
    // the instrument (and its channel count) is known: every entry an
    // instrument could take must be sound.
    for (std::size_t k = 0; k < list.size() && k < static_cast<std::size_t>(N_HW_CH); ++k) {
        // The model exists only to lend its parse, with k as its channel index, and is thrown away
        // after each entry. Entries from N_HW_CH onwards are not examined.
        const ChannelModel model(static_cast<int>(k));
        read_under("sidebar.channels[" + std::to_string(k) + "]", [&] { model.parse(list[k], versioned); });
    }
}

void check_cdf(const json& cdf) {
    const json& a = field(cdf, "auto", "cdf");
    // Both forms that sampling_section writes are accepted here: a boolean, or the dialog's check
    // state as a number.
    if (!a.is_boolean() && !a.is_number()) wrong("cdf.auto", "expected true, false or a number, found " + kind_of(a));
    // The three limits are required even when "auto" is on, although apply_sampling_section then
    // returns before reading them.
    for (const char* key : {"nmin", "nmax", "k"}) finite_at(cdf, key, "cdf");
}

void check_deembed(const json& deembed) {
    for (const auto& [key, record] : deembed.items()) {
        // Exactly one digit is allowed, because apply_settings turns the key into a channel number
        // with std::stoi, which would throw on "x" and read "3a" as 3. Keys such as "10", "-1" and
        // "" are refused here.
        const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '7';
        if (!digit) wrong("deembed." + key, "not an instrument channel (0 to 7)");
        read_under("deembed." + key, [&] { DeembedRecord::parse(record); });
    }
}

void check_options(const json& doc) {
    // These switches may be left out, but one that is present must be a real boolean; 0 or "true"
    // is refused.
    for (const char* key : {"light_mode", "fast_mode", "tooltips", "channel_labels"})
        if (doc.contains(key)) expect_bool(doc, key, "");
    if (doc.contains("options")) {
        const json& o = object_at(doc, "options", "");
        // Once "options" is present both of its switches are required, unlike the ones at the top
        // level.
        expect_bool(o, "hist", "options");
        expect_bool(o, "power_user", "options");
    }
    if (doc.contains("version")) text_at(doc, "version", "");
    if (doc.contains("fft")) object_at(doc, "fft", "");
    if (doc.contains("cdf")) check_cdf(object_at(doc, "cdf", ""));
    if (doc.contains("time_transform"))
        read_under("time_transform", [&] { TimeTransform::from_json(doc.at("time_transform")); });
    if (doc.contains("remote")) RemoteSettings::parse(doc.at("remote"));
    if (doc.contains("eye")) EyeSettingsModel::parse(doc.at("eye"));
    if (doc.contains("jitter")) JitterSettingsModel::parse(doc.at("jitter"));
}

}  // namespace

void check_settings(const json& doc) {
    if (!doc.is_object()) throw std::invalid_argument("the document is not a JSON object");
    // The order decides which fault is reported when there are several: a bad optional section is
    // named before a missing topbar.
    check_options(doc);
    check_topbar(doc);
    // Only the presence of "version" counts, not its text, which matches how
    // apply_channel_sections decides from _deser_version.
    check_sidebar(doc, doc.contains("version"));
    const json& measurements = object_at(doc, "measurements", "");
    read_under("measurements", [&] { MeasurementList::parse(measurements); });
    check_deembed(object_at(doc, "deembed", ""));
}

}  // namespace zn::app

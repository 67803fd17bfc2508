/*
 * Walks through a parsed settings document section by section and throws std::invalid_argument at
 * the first entry that is missing, of the wrong type or unknown. check_settings() is the entry
 * point and runs the options first, then the top bar, the channels, the measurements and the
 * de-embedding records. Small helpers check single values and take a `where` text that starts
 * their messages. Sections with a reader of their own are checked by running that reader and
 * catching what it throws.
 */
#include "gui/settings_check.h"

#include "gui/measurements/measurements.h"
#include "gui/model/channel_model.h"
#include "gui/model/deembed_record.h"
#include "gui/model/timebase_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace zn::gui {

namespace {

// Failures found here leave through this one exception type, which check_settings() passes on
// unchanged. Being noreturn, it lets callers go on as if the tested condition held.
[[noreturn]] void wrong(const std::string& what) { throw std::invalid_argument(what); }

// The result refers into `parent`, which must outlive it. A parent that is not an object contains
// no keys, so it is reported as lacking the key.
const json& object_at(const json& parent, const char* key, const std::string& where) {
    if (!parent.contains(key)) wrong(where + " has no \"" + key + "\"");
    const json& v = parent.at(key);
    if (!v.is_object()) wrong(where + "\"" + key + "\" is not an object");
    return v;
}

// A missing key and a wrong type give the same message; the numbers 0 and 1 do not pass as
// booleans.
void expect_bool(const json& parent, const char* key, const std::string& where) {
    if (!parent.contains(key) || !parent.at(key).is_boolean()) wrong(where + "\"" + key + "\" is not true or false");
}

double finite_at(const json& parent, const char* key, const std::string& where) {
    if (!parent.contains(key) || !parent.at(key).is_number()) wrong(where + "\"" + key + "\" is not a number");
    const double v = parent.at(key).get<double>();
    if (!std::isfinite(v)) wrong(where + "\"" + key + "\" is not finite");
    return v;
}

// The match is exact, so a step written with other spacing or capitals counts as unknown.
bool listed(const std::vector<BaseStep>& steps, const std::string& text) {
    return std::any_of(steps.begin(), steps.end(), [&](const BaseStep& s) { return text == s.text; });
}

void check_timebase(const json& s) {
    const std::string where = "\"timebase\": ";
    if (s.contains("pu") && !s.at("pu").is_boolean()) wrong(where + "\"pu\" is not true or false");
    // "pu" selects one of two forms. When true, three numbers describe the axis and the step names
    // are not looked at; when false or absent, the named steps and a position are required. Its
    // type is tested first because value() throws on a non-boolean.
    if (s.value("pu", false)) {
        for (const char* key : {"start", "end", "res"}) finite_at(s, key, where);
        return;
    }
    for (const char* key : {"resolution", "base"})
        if (!s.contains(key) || !s.at(key).is_string()) wrong(where + "\"" + key + "\" is not a text");
    // The loop above has made sure that both entries are texts, so get() cannot fail here.
    if (!listed(resolution_steps(), s.at("resolution").get<std::string>())) wrong(where + "unknown resolution");
    if (!listed(base_steps(), s.at("base").get<std::string>())) wrong(where + "unknown base");
    finite_at(s, "position", where);
}

void check_topbar(const json& doc) {
    const json& top = object_at(doc, "topbar", "the document");
    gui.trigger.parse(object_at(top, "trigger", "\"topbar\""));
    check_timebase(object_at(top, "timebase", "\"topbar\""));
    expect_bool(object_at(top, "cursors", "\"topbar\""), "enabled", "\"cursors\": ");
}

// A channel is known by its place in the list. A short or empty list passes, and entries beyond
// N_HW_CH are ignored.
void check_sidebar(const json& doc, bool versioned) {
    const json& side = object_at(doc, "sidebar", "the document");
    if (!side.contains("channels") || !side.at("channels").is_array()) wrong("\"sidebar\" has no list of \"channels\"");
    const json& list = side.at("channels");
    // Checked against fresh models, so the document can be checked before
    // the instrument (and its channel count) is known: every entry an
    // instrument could take must be sound.
    for (std::size_t k = 0; k < list.size() && k < static_cast<std::size_t>(N_HW_CH); ++k) {
        const ChannelModel model(static_cast<int>(k));
        try {
            // The model is thrown away after parsing; what counts is whether parse() throws. The
            // handler adds the channel's name, which the reader's message may lack.
            model.parse(list[k], versioned);
        } catch (const std::exception& e) {
            wrong("channel " + model.name() + ": " + e.what());
        }
    }
}

// "auto" may be a switch or a number, and the three limits are required whichever it is.
void check_cdf(const json& cdf) {
    const std::string where = "\"cdf\": ";
    if (!cdf.contains("auto") || !(cdf.at("auto").is_boolean() || cdf.at("auto").is_number()))
        wrong(where + "\"auto\" is neither true, false nor a number");
    for (const char* key : {"nmin", "nmax", "k"}) finite_at(cdf, key, where);
}

void check_deembed(const json& deembed) {
    for (const auto& [key, record] : deembed.items()) {
        // Keys are single digits from 0 to 7: "3" passes, while "8", "03" and an empty key are
        // refused.
        const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '7';
        if (!digit) wrong("\"deembed\": \"" + key + "\" is not an instrument channel");
        try {
            DeembedRecord::parse(record);
        } catch (const std::invalid_argument& e) {
            wrong("\"deembed\": the record of channel " + key + ": " + e.what());
        }
    }
}

// These entries are optional and pass when absent. Once "options" is there, however, both of its
// switches are required.
void check_options(const json& doc) {
    for (const char* key : {"light_mode", "fast_mode", "tooltips", "channel_labels"})
        if (doc.contains(key)) expect_bool(doc, key, "");
    if (doc.contains("options")) {
        const json& o = object_at(doc, "options", "the document");
        expect_bool(o, "hist", "\"options\": ");
        expect_bool(o, "power_user", "\"options\": ");
    }
    if (doc.contains("version") && !doc.at("version").is_string()) wrong("\"version\" is not a text");
    if (doc.contains("fft")) object_at(doc, "fft", "the document");
    if (doc.contains("cdf")) check_cdf(object_at(doc, "cdf", "the document"));
    // Run for its exceptions; the transform it returns is dropped.
    if (doc.contains("time_transform")) TimeTransform::from_json(doc.at("time_transform"));
}

}  // namespace

void check_settings(const json& doc) {
    if (!doc.is_object()) wrong("the document is not a JSON object");
    try {
        check_options(doc);
        check_topbar(doc);
        // The mere presence of "version" selects how channel entries are read; check_options() has
        // already made sure that it is a text.
        check_sidebar(doc, doc.contains("version"));
        check_measurements_section(object_at(doc, "measurements", "the document"));
        check_deembed(object_at(doc, "deembed", "the document"));
    } catch (const std::invalid_argument&) {
        // This handler must come first, since std::invalid_argument is also a std::exception;
        // messages made here pass through untouched.
        throw;
    } catch (const std::exception& e) {
        // What a section's own reader refused (a missing key, a wrong type).
        wrong(e.what());
    }
}

}  // namespace zn::gui

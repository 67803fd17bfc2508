/*
 * Reads a settings file into JSON, builds a document from the session's models and puts a document
 * back into them. Loading runs in a fixed order: check the document, stop tracking, take a
 * snapshot, then apply. If applying throws, the snapshot goes through the same apply path, so what
 * settings_document writes must stay readable by apply_settings.
 */
#include "app/settings_document.h"

#include "app/deembed_restore.h"
#include "app/settings_apply.h"
#include "app/settings_check.h"
#include "core/json_read.h"
#include "core/log.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <map>

namespace zn::app {

namespace {

// Entries carry their meaning by position: apply_channel_sections walks the same channel
// collection and skips pseudo channels too, so both loops must keep the same order and the same
// filter.
json sidebar_section(const Session& s) {
    json list = json::array();
    for (const auto& c : s.channels.all())
        if (!c->pseudo) list.push_back(c->to_json());
    return json{{"channels", list}};
}

json sampling_section(const backend::API& api, const std::optional<int>& check_state) {
    // The sampling dialog's check state (0 or 2) once it was used, else true or false.
    const json auto_form = check_state ? json(*check_state) : json(api._auto_nmin);
    return json{{"auto", auto_form}, {"nmin", api.nmin()}, {"nmax", api.nmax()}, {"k", api.k()}};
}

}  // namespace

json read_settings_file(const std::filesystem::path& path, const std::string& name) {
    // A settings document is a few kilobytes; anything far larger is not one.
    constexpr std::uintmax_t MAX_SETTINGS_BYTES = 16u << 20;
    std::error_code ec;
    // The error_code overload reports a missing file without throwing, so the message can use the
    // caller's name for it. The size is tested before the content is loaded; exactly 16 MiB still
    // passes.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error("cannot read " + name + ": " + ec.message());
    if (size > MAX_SETTINGS_BYTES) throw std::runtime_error(name + " is too large to be a settings document");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened is caught here. An empty one is not, since inserting nothing
    // sets the fail bit on text rather than on in; it is then refused by the JSON parser.
    if (!in) throw std::runtime_error("cannot read " + name);
    try {
        return json::parse(text.str());
    } catch (const std::exception& e) {
        throw std::runtime_error(name + " is not JSON: " + readable_error(e));
    }
}

json settings_document(const Session& s) {
    json doc;
    doc["version"] = Session::VERSION;
    doc["light_mode"] = s.light_mode();
    doc["topbar"] = json{{"acq", json::object()},
                         {"trigger", s.trigger.to_json()},
                         {"timebase", s.timebase.to_json()},
                         {"cursors", {{"enabled", s.cursors.state().shown}}}};
    doc["sidebar"] = sidebar_section(s);
    doc["measurements"] = s.measurements.to_json();
    doc["options"] = s.serialize();
    doc["fast_mode"] = s.display.state().fast_mode;
    doc["tooltips"] = s.display.state().tooltips;
    doc["channel_labels"] = s.display.state().channel_labels;
    json deembed = json::object();
    // JSON object keys are texts, so channel 3 is stored under "3" and apply_settings turns it
    // back with std::stoi.
    for (const auto& [channel, d] : s.deembedding.all()) deembed[std::to_string(channel)] = d.record.to_json();
    doc["deembed"] = deembed;
    // No FFT settings is written as an empty object, which clears them when applied; a document
    // without the key leaves the current ones alone.
    doc["fft"] = s._fft_settings ? s._fft_settings->to_json(s.channels) : json::object();
    if (s.api) doc["cdf"] = sampling_section(*s.api, s._auto_nmin_check_state);
    // With no channels chosen the section is left out, and apply_settings then resets the model to
    // defaults. The jitter section works the same way.
    if (!s.eye_settings.state().channels.empty()) doc["eye"] = s.eye_settings.to_json();
    if (!s.jitter_settings.state().channels.empty()) doc["jitter"] = s.jitter_settings.to_json();
    doc["remote"] = s.remote.state().to_json();
    if (const auto& units = s._time_transform.state()) doc["time_transform"] = units->to_json();
    return doc;
}

std::vector<std::string> apply_settings(Session& s, const json& doc) {
    // This comes before the channel sections, which read it to choose how to parse. A document
    // without a version resets it, so nothing lingers from an earlier load.
    s._deser_version =
        doc.contains("version") ? std::optional<std::string>(doc.at("version").get<std::string>()) : std::nullopt;
    if (doc.contains("options")) s.deserialize(doc.at("options"));
    s.display.assign(s.display.parse(doc));
    apply_channel_sections(doc.at("sidebar"));
    const json& top = doc.at("topbar");
    s.trigger.assign(s.trigger.parse(top.at("trigger")));
    apply_timebase_section(top.at("timebase"));
    s.cursors.set_shown(top.at("cursors").at("enabled").get<bool>());
    // Without an instrument interface there is no channel count to ask for, so 4 is assumed.
    s.measurements.restore(MeasurementList::parse(doc.at("measurements")), s.api ? s.api->CHANNELS : 4, s.sweeps());
    // Every record is parsed before the first is restored, so one that fails to parse leaves the
    // de-embedding untouched.
    std::map<int, DeembedRecord> records;
    for (const auto& [key, record] : doc.at("deembed").items()) records[std::stoi(key)] = DeembedRecord::parse(record);
    std::vector<std::string> problems = restore_deembedding(records);
    if (doc.contains("fft")) {
        const json& fft = doc.at("fft");
        // The choices are parsed against s.channels, so the channel sections have to be applied
        // before this.
        s._fft_settings = fft.empty() ? std::nullopt : std::optional(FFTChoices::parse(fft, s.channels));
    }
    if (doc.contains("cdf")) apply_sampling_section(doc.at("cdf"));
    if (doc.contains("time_transform")) s._time_transform.assign(TimeTransform::from_json(doc.at("time_transform")));
    if (doc.contains("remote")) s.remote.assign(RemoteSettings::parse(doc.at("remote")));
    // A document without the section analyses no eye.
    s.eye_settings.assign(doc.contains("eye") ? EyeSettingsModel::parse(doc.at("eye")) : EyeSettings{});
    s.jitter_settings.assign(doc.contains("jitter") ? JitterSettingsModel::parse(doc.at("jitter")) : JitterSettings{});
    return problems;
}

std::vector<std::string> load_settings(Session& s, const json& doc) {
    // This runs before anything changes, so a refused document leaves the session alone and
    // tracking running.
    check_settings(doc);
    // A document brings its own timebase: tracking the old one ends.
    if (s._autotracking) s._autotracking.stop();
    // Whatever the check could not foresee leaves everything as it was.
    const json before = settings_document(s);
    try {
        return apply_settings(s, doc);
    } catch (...) {
        try {
            apply_settings(s, before);
        } catch (const std::exception& e) {
            // A failure while restoring is only logged, so that the throw below still passes on
            // the error that made the load fail.
            log_error(std::string("[ERROR] Could not restore the settings in force: ") + e.what());
        }
        throw;
    }
}

}  // namespace zn::app

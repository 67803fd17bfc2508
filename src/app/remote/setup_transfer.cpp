/*
 * Moves whole set-ups between a session and JSON text, and puts a session back to its start-up
 * layout. Incoming text is parsed, stripped of its "remote" section and checked for file names
 * before load_settings touches the session. Failures come back as text for the client and not as
 * exceptions.
 */
#include "app/remote/setup_transfer.h"

#include "app/session.h"
#include "app/settings_document.h"
#include "core/json_read.h"

#include <regex>
#include <stdexcept>
#include <vector>

namespace zn::app {

std::string setup_text(const Session& s) { return settings_document(s).dump(); }

namespace {

// A document from the socket may name files for de-embedding: only
// Touchstone files (".s2p" and the like) are read for it, so a client cannot
// probe the machine's other files through the program.
std::optional<std::string> foreign_file(const json& doc) {
    // A missing section or one of another shape names no file, so it is not refused here.
    if (!doc.is_object() || !doc.contains("deembed") || !doc.at("deembed").is_object()) return std::nullopt;
    // regex_match must cover the whole name: "probe.S4P" passes, "probe.s2p.txt" does not.
    static const std::regex touchstone(R"(.*\.[sS][0-9]+[pP])");
    for (const auto& [channel, record] : doc.at("deembed").items()) {
        if (!record.is_object() || !record.contains("vna") || !record.at("vna").is_object()) continue;
        const json& vna = record.at("vna");
        if (!vna.contains("filename") || !vna.at("filename").is_string()) continue;
        const std::string name = vna.at("filename").get<std::string>();
        if (!std::regex_match(name, touchstone))
            return "the de-embedding of channel " + channel + " names \"" + name.substr(0, 80) +
                "\", which is not a Touchstone file";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> load_setup_text(Session& s, const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const std::exception& e) {
        return "the block is not JSON: " + readable_error(e);
    }
    // Erasing by key throws on anything but an object or null, hence the test.
    if (doc.is_object()) doc.erase("remote");
    if (const std::optional<std::string> why = foreign_file(doc)) return "not applied: " + *why;
    try {
        const std::vector<std::string> problems = load_settings(s, doc);
        // Only the first problem is reported, even when there are several.
        if (!problems.empty()) return "applied, but " + problems.front();
    } catch (const std::exception& e) {
        return std::string("not a usable settings document: ") + e.what();
    }
    return std::nullopt;
}

void reset_setup(Session& s) {
    s.counted.clear();
    s.auto_setup.cancel();
    // The indices are gathered first, because removing a channel changes the list this loop walks.
    std::vector<int> pseudo;
    for (const auto& c : s.channels.all())
        if (c->pseudo) pseudo.push_back(c->index);
    for (int index : pseudo) {
        s.measurements.remove_channel(index);
        s.channels.remove(index);
    }
    if (!s.initial_setup.is_null()) {
        // Works on a copy, so the kept document still has its "remote" section.
        json doc = s.initial_setup;
        doc.erase("remote");
        load_settings(s, doc);
    }
    // Comes after the load, so the acquisition runs whatever the document said about it.
    s.acquisition.set_running(true);
}

}  // namespace zn::app

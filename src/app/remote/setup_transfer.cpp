#include "app/remote/setup_transfer.h"

#include "app/session.h"
#include "app/settings_document.h"
#include "core/json_read.h"

#include <stdexcept>
#include <vector>

namespace zn::app {

std::string setup_text(const Session& s) { return settings_document(s).dump(); }

std::optional<std::string> load_setup_text(Session& s, const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const std::exception& e) {
        return "the block is not JSON: " + readable_error(e);
    }
    if (doc.is_object()) doc.erase("remote");
    try {
        const std::vector<std::string> problems = load_settings(s, doc);
        if (!problems.empty()) return "applied, but " + problems.front();
    } catch (const std::exception& e) {
        return std::string("not a usable settings document: ") + e.what();
    }
    return std::nullopt;
}

void reset_setup(Session& s) {
    s.counted.clear();
    s.auto_setup.cancel();
    std::vector<int> pseudo;
    for (const auto& c : s.channels.all())
        if (c->pseudo) pseudo.push_back(c->index);
    for (int index : pseudo) {
        s.measurements.remove_channel(index);
        s.channels.remove(index);
    }
    if (!s.initial_setup.is_null()) {
        json doc = s.initial_setup;
        doc.erase("remote");
        load_settings(s, doc);
    }
    s.acquisition.set_running(true);
}

}  // namespace zn::app

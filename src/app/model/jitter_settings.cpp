/*
 * Writes the jitter settings to a JSON section, reads them back with checks, and replaces or drops
 * one channel's entry. parse builds a separate value and throws on the first bad entry, so the
 * state in force is not touched by reading.
 */
#include "app/model/jitter_settings.h"

#include "app/model/channel_key.h"
#include "core/json_read.h"

#include <stdexcept>
#include <string>

namespace zn::app {

JitterSettingsModel::json JitterSettingsModel::to_json() const {
    json section = json::object();
    for (const auto& [channel, c] : state().channels)
        section[std::to_string(channel)] = {{"threshold", c.threshold ? json(*c.threshold) : json(nullptr)},
                                            {"ber", c.ber}};
    return section;
}

JitterSettings JitterSettingsModel::parse(const json& section) {
    if (!section.is_object()) throw std::invalid_argument("jitter: not an object");
    JitterSettings out;
    for (const auto& [key, entry] : section.items()) {
        const std::string where = "jitter." + key;
        const int channel = instrument_channel_key(key, where);
        if (!entry.is_object()) throw std::invalid_argument(where + ": not an object");
        ChannelJitterSettings c;
        // Null and a missing key both leave the threshold unset, which to_json writes as null.
        if (entry.contains("threshold") && !entry.at("threshold").is_null())
            c.threshold = json_finite(entry.at("threshold"), where + ".threshold");
        if (entry.contains("ber")) {
            c.ber = json_finite(entry.at("ber"), where + ".ber");
            // The limits themselves pass, so 1e-18 is accepted and 0 is not; the negated test also
            // turns away NaN.
            if (!(c.ber >= MIN_BER && c.ber <= MAX_BER))
                throw std::invalid_argument(where + ".ber: outside 1e-18 to 1e-2");
        }
        out.channels[channel] = c;
    }
    return out;
}

void JitterSettingsModel::set_channel(int channel, const ChannelJitterSettings& settings) {
    // assign takes the whole state, so the copy carries the other channels along.
    JitterSettings next = state();
    next.channels[channel] = settings;
    assign(next);
}

void JitterSettingsModel::remove_channel(int channel) {
    JitterSettings next = state();
    next.channels.erase(channel);
    assign(next);
}

}  // namespace zn::app

/*
 * Stores and restores eye analysis settings as a JSON section keyed by channel index, and edits
 * them one channel at a time. parse is static and returns a new value, so a section that throws
 * half way leaves the model's state untouched. The setters copy the state, change one map entry
 * and assign the result.
 */
#include "app/model/eye_settings.h"

#include "app/model/channel_key.h"
#include "core/json_read.h"

#include <stdexcept>

namespace zn::app {

bool ChannelEyeSettings::operator==(const ChannelEyeSettings& o) const {
    // Two absent masks are equal, one absent and one present are not; otherwise the name, polygons
    // and both margins must match.
    const auto same_mask = [](const std::optional<eye::Mask>& a, const std::optional<eye::Mask>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a ||
            (a->name == b->name && a->polygons == b->polygons && a->margin_low == b->margin_low &&
             a->margin_high == b->margin_high);
    };
    return bit_rate == o.bit_rate && target == o.target && same_mask(mask, o.mask);
}

EyeSettingsModel::json EyeSettingsModel::to_json() const {
    json section = json::object();
    for (const auto& [channel, c] : state().channels) {
        json entry;
        entry["bit_rate"] = c.bit_rate ? json(*c.bit_rate) : json(nullptr);
        // mask_json yields text, so it is parsed here to nest the mask as JSON rather than as a
        // quoted string.
        entry["mask"] = c.mask ? json::parse(eye::mask_json(*c.mask)) : json(nullptr);
        entry["target"] = c.target;
        section[std::to_string(channel)] = entry;
    }
    return section;
}

EyeSettings EyeSettingsModel::parse(const json& section) {
    if (!section.is_object()) throw std::invalid_argument("eye: not an object");
    EyeSettings out;
    for (const auto& [key, entry] : section.items()) {
        const std::string where = "eye." + key;
        const int channel = instrument_channel_key(key, where);
        if (!entry.is_object()) throw std::invalid_argument(where + ": not an object");
        ChannelEyeSettings c;
        if (entry.contains("bit_rate") && !entry.at("bit_rate").is_null()) {
            const double rate = json_finite(entry.at("bit_rate"), where + ".bit_rate");
            // Both limits are allowed: 1e6 and 1e12 pass, 9.9e5 throws.
            if (rate < MIN_BIT_RATE || rate > MAX_BIT_RATE)
                throw std::invalid_argument(where + ".bit_rate: outside 1 Mb/s to 1 Tb/s");
            c.bit_rate = rate;
        }
        if (entry.contains("mask") && !entry.at("mask").is_null()) {
            try {
                // parse_mask takes text, so the nested value is dumped first; a MaskError becomes
                // an invalid_argument with the channel's path in front.
                c.mask = eye::parse_mask(entry.at("mask").dump());
            } catch (const eye::MaskError& e) {
                throw std::invalid_argument(where + ".mask: " + e.what());
            }
        }
        if (entry.contains("target")) {
            c.target = json_finite(entry.at("target"), where + ".target");
            // The negated comparison is also true for NaN, which a plain "less than 0" would let
            // through.
            if (!(c.target >= 0) || c.target > 1) throw std::invalid_argument(where + ".target: outside 0 to 1");
        }
        out.channels[channel] = c;
    }
    return out;
}

void EyeSettingsModel::set_channel(int channel, const ChannelEyeSettings& settings) {
    EyeSettings next = state();
    next.channels[channel] = settings;
    assign(next);
}

void EyeSettingsModel::remove_channel(int channel) {
    EyeSettings next = state();
    // Erasing a channel without an entry leaves the copy as it was.
    next.channels.erase(channel);
    assign(next);
}

const eye::Mask* builtin_mask(const std::string& name) {
    for (const eye::Mask& m : eye::builtin_masks())
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace zn::app

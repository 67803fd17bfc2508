#pragma once
// What a hardware channel's de-embedding is: the chosen method, the Touchstone
// file last loaded and the equipment chain as the user entered it. Kept per
// channel for as long as the program runs and in the settings document.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zn::app {

enum class DeembedMethod { None, Vna, Construct };

enum class ChainCategory { Coax, Loss };

// One row of the chain, its texts exactly as shown in its fields.
struct ChainEntryRecord {
    ChainCategory category = ChainCategory::Coax;
    std::string cable;        // cable type name (also kept for attenuators)
    std::string loss_text;    // "6 dB"
    std::string length_text;  // "3 m"

    bool operator==(const ChainEntryRecord&) const = default;
};

struct DeembedRecord {
    using json = nlohmann::ordered_json;

    DeembedMethod method = DeembedMethod::None;
    std::optional<std::string> filename;  // full path of the last file loaded
    std::vector<ChainEntryRecord> chain;

    bool operator==(const DeembedRecord&) const = default;

    // {"method": null | "vna" | "construct", "vna": {"filename": ...},
    //  "construct": {"chain": [[category, cable, loss, length], ...]}}
    json to_json() const;
    // Throws std::invalid_argument naming what is malformed; keys left out
    // take a new record's values.
    static DeembedRecord parse(const json& record);
};

const char* category_name(ChainCategory category);

}  // namespace zn::app

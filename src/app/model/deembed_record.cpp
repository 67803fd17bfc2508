/*
 * Turns a de-embedding record into JSON and back, with one helper pair for the method and another
 * for the chain rows. Parsing fills a fresh record and throws at the first malformed part, so a
 * caller gets a complete record or none.
 */
#include "app/model/deembed_record.h"

#include <stdexcept>

namespace zn::app {

namespace {

using json = DeembedRecord::json;

// Being noreturn lets parse_method end in a call to this without a return value after it.
[[noreturn]] void wrong(const std::string& what) { throw std::invalid_argument(what); }

DeembedMethod parse_method(const json& value) {
    if (value.is_null()) return DeembedMethod::None;
    if (value == "vna") return DeembedMethod::Vna;
    if (value == "construct") return DeembedMethod::Construct;
    wrong("\"method\" is neither null, \"vna\" nor \"construct\"");
}

json method_json(DeembedMethod method) {
    switch (method) {
        case DeembedMethod::Vna:
            return "vna";
        case DeembedMethod::Construct:
            return "construct";
        case DeembedMethod::None:
            break;
    }
    // None is stored as null, which parse_method reads back as None.
    return nullptr;
}

ChainEntryRecord parse_entry(const json& entry) {
    // An object with four members also has size 4, so the size test alone would not do.
    if (!entry.is_array() || entry.size() != 4) wrong("a chain entry is not a list of four texts");
    for (const json& field : entry)
        if (!field.is_string()) wrong("a chain entry is not a list of four texts");
    ChainEntryRecord out;
    const std::string category = entry[0].get<std::string>();
    if (category == "coax")
        out.category = ChainCategory::Coax;
    else if (category == "loss")
        out.category = ChainCategory::Loss;
    else
        wrong("a chain entry's category \"" + category + "\" is neither \"coax\" nor \"loss\"");
    // The texts are kept unparsed, so "6 dB" goes back out through to_json character for
    // character.
    out.cable = entry[1].get<std::string>();
    out.loss_text = entry[2].get<std::string>();
    out.length_text = entry[3].get<std::string>();
    return out;
}

}  // namespace

const char* category_name(ChainCategory category) { return category == ChainCategory::Coax ? "coax" : "loss"; }

json DeembedRecord::to_json() const {
    json chain_json = json::array();
    for (const ChainEntryRecord& e : chain)
        chain_json.push_back(json::array({category_name(e.category), e.cable, e.loss_text, e.length_text}));
    // A braced list made up only of pairs that start with a text becomes a JSON object, so the
    // doubled braces nest {"filename": ...} under "vna".
    return json{{"method", method_json(method)},
                {"vna", {{"filename", filename ? json(*filename) : json(nullptr)}}},
                {"construct", {{"chain", chain_json}}}};
}

DeembedRecord DeembedRecord::parse(const json& record) {
    if (!record.is_object()) wrong("the record is not an object");
    DeembedRecord out;
    // A missing key leaves the default in place, but a key that is present must hold the right
    // type.
    if (record.contains("method")) out.method = parse_method(record.at("method"));
    if (record.contains("vna")) {
        const json& vna = record.at("vna");
        if (!vna.is_object()) wrong("\"vna\" is not an object");
        if (vna.contains("filename")) {
            const json& name = vna.at("filename");
            // Null leaves the filename unset, matching what to_json writes for a record without
            // one.
            if (name.is_string())
                out.filename = name.get<std::string>();
            else if (!name.is_null())
                wrong("\"vna\": \"filename\" is neither a text nor null");
        }
    }
    if (record.contains("construct")) {
        const json& construct = record.at("construct");
        if (!construct.is_object()) wrong("\"construct\" is not an object");
        if (construct.contains("chain")) {
            const json& chain = construct.at("chain");
            if (!chain.is_array()) wrong("\"construct\": \"chain\" is not a list");
            for (const json& entry : chain) out.chain.push_back(parse_entry(entry));
        }
    }
    return out;
}

}  // namespace zn::app

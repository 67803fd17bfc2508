/*
 * Serialises a JSON value by walking objects and arrays itself, because the library's compact dump
 * puts no spaces after separators; only keys and scalars are left to the library.
 */
#include "core/json_text.h"

namespace zn {

namespace {

void write(const nlohmann::ordered_json& v, std::string& out) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += ", ";
            first = false;
            // The key is wrapped as a JSON string so that dump adds its quotes and escapes.
            out += nlohmann::ordered_json(key).dump(-1, ' ', true);
            out += ": ";
            write(item, out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            write(v[i], out);
        }
        out += ']';
    } else {
        out += v.dump(-1, ' ', true);  // numbers shortest round-trip, strings ASCII-escaped
    }
}

}  // namespace

std::string spaced_json(const nlohmann::ordered_json& value) {
    std::string out;
    write(value, out);
    return out;
}

}  // namespace zn

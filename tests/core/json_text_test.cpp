/*
 * Parses a small document and checks spaced_json's exact text, then parses that text again to
 * compare values.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

namespace zn {
namespace {

TEST(SpacedJson, OneLineSpacedSeparatorsAsciiEscapes) {
    // ordered_json keeps keys in input order, which the exact text comparison needs.
    const auto doc = nlohmann::ordered_json::parse(
        R"({"version":"2.6.11","b":[1,2.5,5.0,1e-08,{"x":null}],"label":"µs – ok","empty":{},"none":[],"t":true})");
    EXPECT_EQ(spaced_json(doc),
              R"({"version": "2.6.11", "b": [1, 2.5, 5.0, 1e-08, {"x": null}], "label": "\u00b5s \u2013 ok", )"
              R"("empty": {}, "none": [], "t": true})");
    EXPECT_EQ(nlohmann::ordered_json::parse(spaced_json(doc)), doc);  // reads back the same
}

}  // namespace
}  // namespace zn

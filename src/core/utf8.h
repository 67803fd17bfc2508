#pragma once
// UTF-8 sequences one at a time: text from outside may hold anything.

#include <cstddef>
#include <string>
#include <string_view>

namespace zn {

// The length of the UTF-8 sequence starting at `i` and its code point in
// `code`, or 0 when the bytes there are no valid sequence.
std::size_t utf8_at(std::string_view s, std::size_t i, char32_t& code);
void append_utf8(std::string& out, char32_t code);

// Text from outside shown inside a message: in double quotes, printable
// characters kept, every other byte (controls, NUL, broken UTF-8) as \xNN,
// cut after `max_chars` characters with "…".
std::string quoted_text(std::string_view text, std::size_t max_chars = 40);

}  // namespace zn

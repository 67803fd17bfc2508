/*
 * Decodes and encodes single UTF-8 sequences and quotes text for messages. quoted_text walks its
 * input with utf8_at; where that returns 0 it escapes one byte and moves on by one, so broken
 * input cannot stall the loop.
 */
#include "core/utf8.h"

#include <cstdio>

namespace zn {

// Reads the byte at i before any length check, so i must be below s.size(). After a return of 0,
// code may hold a partial value.
std::size_t utf8_at(std::string_view s, std::size_t i, char32_t& code) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    const std::size_t n = lead < 0x80 ? 1
        : (lead >> 5) == 0x6          ? 2
        : (lead >> 4) == 0xE          ? 3
        : (lead >> 3) == 0x1E         ? 4
                                      : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // The bytes E2 88 92 keep 0x2 from the lead, then (0x2 << 6) | 0x08 = 0x88 and (0x88 << 6) |
    // 0x12 = 0x2212.
    code = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no characters.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return n;
}

// Encodes whatever it is given; surrogates and values above 0x10FFFF are for the caller to
// exclude.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string quoted_text(std::string_view text, std::size_t max_chars) {
    std::string out = "\"";
    std::size_t shown = 0, i = 0;
    for (; i < text.size() && shown < max_chars; ++shown) {
        char32_t code = 0;
        const std::size_t n = utf8_at(text, i, code);
        const bool printable = n > 0 && code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0);
        if (printable) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            // Backslash, 'x', two hex digits and the NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += hex;
            ++i;
        }
    }
    if (i < text.size()) out += "\u2026";
    return out + "\"";
}

}  // namespace zn

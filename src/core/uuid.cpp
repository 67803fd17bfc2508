/*
 * Builds a UUID from sixteen random_device bytes, then overwrites the version and variant bits
 * before printing them as hex.
 */
#include "core/uuid.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace zn {

std::string uuid4() {
    std::random_device rd;
    std::array<std::uint8_t, 16> b{};
    for (auto& x : b) x = static_cast<std::uint8_t>(rd());
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // 32 hex digits, four hyphens and the terminating NUL.
    char s[37];
    std::snprintf(s, sizeof s, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return s;
}

}  // namespace zn

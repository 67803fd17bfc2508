#pragma once
// The key of a per-channel document section ("eye", "jitter"): an
// instrument channel's index as one digit, 0 to 7.

#include <stdexcept>
#include <string>

namespace zn::app {

// The index; throws std::invalid_argument naming `where` for anything else.
inline int instrument_channel_key(const std::string& key, const std::string& where) {
    if (key.size() != 1 || key[0] < '0' || key[0] > '7')
        throw std::invalid_argument(where + ": not an instrument channel (0 to 7)");
    return key[0] - '0';
}

}  // namespace zn::app

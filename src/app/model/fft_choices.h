#pragma once
// What the FFT window shows, kept while no FFT window is open: the channel
// (by its index), the window function and the unit (rows of the core's
// tables). The settings document keeps the picker's form: the channel's
// position in the sidebar's order and the names.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>

namespace zn::app {

class ChannelList;

struct FFTChoices {
    int channel = 0;
    std::size_t window = 0;  // row of fft::windows()
    std::size_t units = 0;   // row of fft::units()
    bool operator==(const FFTChoices&) const = default;

    nlohmann::ordered_json to_json(const ChannelList& channels) const;
    // Unknown names, positions and types keep the defaults.
    static FFTChoices parse(const nlohmann::ordered_json& record, const ChannelList& channels);
};

}  // namespace zn::app

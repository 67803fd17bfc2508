#pragma once
// De-embedding per hardware channel, one record each: what the user chose
// (the document's entry), the S21 in force (none before a file is loaded)
// and the post-processor that divides it out of the channel's trace while
// it is installed. Every reader of a trace (display, measurements, FFT,
// export) goes through the session's trace, which asks for the processor.

#include "app/model/deembed_record.h"
#include "core/s21.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zn::app {

// A trace post-processor: channel index -> processed trace, unattenuated V.
using PostProcessor = std::function<std::vector<double>(int)>;

struct ChannelDeembedding {
    DeembedRecord record;
    std::optional<S21Table> s21;
    PostProcessor processor;
};

class Deembedding {
public:
    // The channel's entry, made empty (no de-embedding) when there is none.
    ChannelDeembedding& operator[](int channel) { return _channels[channel]; }
    // Throws std::out_of_range for a channel without an entry.
    const ChannelDeembedding& at(int channel) const { return _channels.at(channel); }
    bool contains(int channel) const { return _channels.contains(channel); }
    const std::map<int, ChannelDeembedding>& all() const { return _channels; }
    // Every channel's record, as the settings document keeps them.
    std::map<int, DeembedRecord> records() const {
        std::map<int, DeembedRecord> out;
        for (const auto& [channel, d] : _channels) out.emplace(channel, d.record);
        return out;
    }
    // The post-processor in force for a channel, or null.
    const PostProcessor* processor(int channel) const {
        const auto it = _channels.find(channel);
        return it != _channels.end() && it->second.processor ? &it->second.processor : nullptr;
    }
    void clear() { _channels.clear(); }

private:
    std::map<int, ChannelDeembedding> _channels;
};

}  // namespace zn::app

/*
 * Converts the FFT choices between indexes in memory and their saved form, a list position plus
 * two table names. Saving names keeps a document valid if table rows move. Reading skips the parts
 * it cannot use and leaves their defaults.
 */
#include "app/model/fft_choices.h"

#include "app/model/channel_list.h"
#include "core/fft_analysis.h"
#include "core/numeric.h"

#include <string>

namespace zn::app {

namespace {

template <class Table>
std::optional<std::size_t> row_named(const Table& table, const std::string& name) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return i;
    return std::nullopt;
}

}  // namespace

nlohmann::ordered_json FFTChoices::to_json(const ChannelList& channels) const {
    // With channels 0, 3 and 8 listed in that order, channel 8 is saved as 2 and parse turns 2
    // back into 8. A channel not in the list is saved as 0.
    int position = 0;
    const auto& all = channels.all();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->index == channel) position = static_cast<int>(i);
    return nlohmann::ordered_json{{"channel", position},
                                  {"window", std::string(fft::windows()[window].name)},
                                  {"units", std::string(fft::units()[units].name)}};
}

FFTChoices FFTChoices::parse(const nlohmann::ordered_json& record, const ChannelList& channels) {
    FFTChoices c;
    if (!record.is_object()) return c;
    const auto& all = channels.all();
    // An empty list has no valid position: the upper bound below would be -1.
    if (record.contains("channel") && record.at("channel").is_number_integer() && !all.empty()) {
        const auto row = checked_integer(record.at("channel").get<double>(), 0, static_cast<long long>(all.size()) - 1);
        if (row) c.channel = all[static_cast<std::size_t>(*row)]->index;
    }
    if (record.contains("window") && record.at("window").is_string())
        c.window = row_named(fft::windows(), record.at("window").get<std::string>()).value_or(c.window);
    if (record.contains("units") && record.at("units").is_string())
        c.units = row_named(fft::units(), record.at("units").get<std::string>()).value_or(c.units);
    return c;
}

}  // namespace zn::app

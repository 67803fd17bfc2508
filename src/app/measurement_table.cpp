/*
 * Builds the table as one string in a single pass over the measurement list. Labels, names, units
 * and messages go through the quoting helper, so a comma in them cannot shift the columns.
 */
#include "app/measurement_table.h"

#include "app/model/channel_list.h"
#include "app/model/measurement_list.h"
#include "core/numeric.h"
#include "measurements/registry.h"

#include <cmath>

namespace zn::app {

namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    // A quote inside the text is doubled, as CSV requires: a"b comes out as "a""b".
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string label(const ChannelList& channels, int index) {
    const ChannelModel* c = channels.get(index);
    // An index with no channel is written as its number, so the row is still complete.
    return c ? c->name() : std::to_string(index);
}

}  // namespace

std::string measurement_table_csv(const MeasurementList& list, const ChannelList& channels) {
    std::string out = "channel,reference,measurement,value,unit,sweeps,message\n";
    for (const auto& e : list.all()) {
        const meas::Measurement* m = meas::find_measurement(e->name);
        // A NaN without a message leaves the value empty too, and the message column then says
        // that a vector trace is required.
        const bool value = !e->message && !std::isnan(e->live_value);
        out += field(label(channels, e->channel)) + "," + (e->rel_ch ? field(label(channels, *e->rel_ch)) : "") + "," +
            field(e->name) + "," + (value ? shortest_text(e->live_value) : "") + "," +
            field(m ? std::string(m->unit) : std::string()) + "," + shortest_text(e->last_sweep) + "," +
            field(e->message.value_or(value ? "" : "Vector trace required")) + "\n";
    }
    return out;
}

}  // namespace zn::app

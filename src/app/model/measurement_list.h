#pragma once
// The automatic measurements in the order they were added, each with a
// stable id: what the measurement bar shows, the display's overlay reads
// (one active entry per channel), the settings document saves and a client
// without windows evaluates. Entries are shared, so a window that still
// shows one just removed reads valid memory until it goes.

#include "app/model/measurement_state.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zn::app {

class ChannelList;
class MeasurementDispatcher;
struct CursorState;

// One entry of a saved "measurements" section, checked.
struct SavedMeasurement {
    int channel = 0;
    std::string name;
    std::optional<MeasurementAux> aux;
    std::optional<int> rel_ch;
};

class MeasurementList {
public:
    using Entry = std::shared_ptr<MeasurementState>;
    // `updated` (with no entry): values, markers or which entries are
    // active changed, after a tick, an activation or a touch.
    enum class Change { added, removed, updated };
    using Listener = std::function<void(Change, const Entry&)>;

    explicit MeasurementList(ChannelList& channels) : _channels(channels) {}

    // A new entry, its channel's active one (and the focused channel).
    // `sweeps`: completed sweeps now, so history starts with the next one.
    const Entry& add(int channel, const std::string& name, MeasurementAux aux = {}, std::optional<int> rel_ch = {},
                     double sweeps = 0);
    void remove(int id);
    // Every entry that measures the channel or uses it as the reference.
    void remove_channel(int channel);
    void clear();

    const std::vector<Entry>& all() const { return _entries; }
    MeasurementState* find(int id) const;

    // The entry whose markers and region the display shows for a channel.
    const MeasurementState* active(int channel) const;
    bool is_active(int id) const;
    // Makes it its channel's active entry and focuses the channel.
    void set_active(int id);
    // Another channel or measurement for an entry; a new measurement starts
    // its history afresh. The entry is then no channel's active one.
    void set_channel(int id, int channel);
    void set_measurement(int id, const std::string& name);

    // One evaluation of every entry against this tick's channels. An entry
    // choosing its region takes it once both cursors are placed.
    void tick(const MeasurementDispatcher& dispatcher, const CursorState& cursors, double sweeps);

    // The settings section; `parse` checks a whole section (throws
    // std::invalid_argument saying what is wrong) and `restore` replaces
    // every entry, leaving out those whose channels are not instrument
    // channels here (references and math channels are not saved).
    nlohmann::ordered_json to_json() const;
    static std::vector<SavedMeasurement> parse(const nlohmann::ordered_json& section);
    void restore(const std::vector<SavedMeasurement>& saved, int instrument_channels, double sweeps);

    // An entry's state was written outside a tick (a region chosen, a
    // history cleared): subscribers hear it as after a tick.
    void touch() { notify(Change::updated, nullptr); }

    // Returns a handle for unsubscribe.
    int subscribe(Listener listener);
    void unsubscribe(int handle);

private:
    void notify(Change change, const Entry& entry);
    // Its channel's active entry, the channel focused; nobody told yet.
    void activate(const MeasurementState& m);
    void evaluate(MeasurementState& m, const MeasurementDispatcher& dispatcher, double sweeps);
    std::optional<int> resolve(int saved, int instrument_channels) const;

    ChannelList& _channels;
    std::vector<Entry> _entries;
    std::map<int, int> _active;  // channel -> entry id
    int _next_id = 1;
    std::map<int, Listener> _listeners;
    int _next_handle = 1;
};

}  // namespace zn::app

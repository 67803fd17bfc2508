#include "app/model/measurement_list.h"

#include "app/measurement_dispatcher.h"
#include "app/model/channel_list.h"
#include "app/model/cursor_model.h"
#include "core/log.h"
#include "core/numeric.h"
#include "measurements/registry.h"

#include <algorithm>
#include <stdexcept>

namespace zn::app {

namespace {

using json = nlohmann::ordered_json;

int channel_field(const json& entry, const char* key) {
    const json& v = entry.at(key);
    if (!v.is_number_integer()) throw std::invalid_argument(std::string("\"") + key + "\" is not a channel number");
    const std::optional<long long> c = checked_integer(v.get<double>(), 0, N_CH - 1);
    if (!c) throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
    return static_cast<int>(*c);
}

}  // namespace

const MeasurementList::Entry& MeasurementList::add(int channel, const std::string& name, MeasurementAux aux,
                                                   std::optional<int> rel_ch, double sweeps) {
    auto m = std::make_shared<MeasurementState>();
    m->id = _next_id++;
    m->channel = channel;
    m->name = name;
    m->aux = std::move(aux);
    m->rel_ch = rel_ch;
    m->last_sweep = sweeps;
    _entries.push_back(std::move(m));
    const Entry added = _entries.back();
    activate(*added);  // the newest entry of a channel is its active one
    notify(Change::added, added);
    return _entries.back();
}

void MeasurementList::remove(int id) {
    const auto it = std::find_if(_entries.begin(), _entries.end(), [id](const Entry& e) { return e->id == id; });
    if (it == _entries.end()) return;
    const Entry gone = *it;
    // The channel shows no measurement until one of its entries is chosen.
    _active.erase(gone->channel);
    _entries.erase(it);
    notify(Change::removed, gone);
}

void MeasurementList::remove_channel(int channel) {
    const ChannelModel* model = _channels.get(channel);
    log_line("Removing all " + (model ? model->name() : std::to_string(channel)));
    std::vector<int> ids;
    for (const Entry& e : _entries)
        if (e->channel == channel || e->rel_ch == channel) ids.push_back(e->id);
    for (int id : ids) remove(id);
}

void MeasurementList::clear() {
    while (!_entries.empty()) remove(_entries.front()->id);
    _active.clear();
}

MeasurementState* MeasurementList::find(int id) const {
    for (const Entry& e : _entries)
        if (e->id == id) return e.get();
    return nullptr;
}

const MeasurementState* MeasurementList::active(int channel) const {
    const auto it = _active.find(channel);
    return it == _active.end() ? nullptr : find(it->second);
}

bool MeasurementList::is_active(int id) const {
    const MeasurementState* m = find(id);
    return m && active(m->channel) == m;
}

void MeasurementList::activate(const MeasurementState& m) {
    _active[m.channel] = m.id;
    _channels.set_focused(m.channel);
}

void MeasurementList::set_active(int id) {
    MeasurementState* m = find(id);
    if (!m) return;
    activate(*m);
    notify(Change::updated, nullptr);
}

void MeasurementList::set_channel(int id, int channel) {
    MeasurementState* m = find(id);
    if (!m) return;
    if (is_active(id)) _active.erase(m->channel);
    m->channel = channel;
    notify(Change::updated, nullptr);
}

void MeasurementList::set_measurement(int id, const std::string& name) {
    MeasurementState* m = find(id);
    if (!m) return;
    if (is_active(id)) _active.erase(m->channel);
    m->name = name;
    m->aux = MeasurementAux{};
    m->sweep_values.clear();
    m->live_value = NAN;
    notify(Change::updated, nullptr);
}

void MeasurementList::tick(const MeasurementDispatcher& dispatcher, const CursorState& cursors, double sweeps) {
    for (const Entry& e : _entries) {
        MeasurementState& m = *e;
        if (!m.aux.cursor_sel) {
            evaluate(m, dispatcher, sweeps);
            continue;
        }
        m.message = "Select region with cursors";
        if (cursors.stage != 2) continue;
        const auto& [t0, v0] = cursors.points[0];
        const auto& [t1, v1] = cursors.points[1];
        if (!t0 || !t1 || !v0 || !v1) continue;  // placed outside a channel's view
        m.aux.t_bounds = std::array<double, 2>{1e9 * std::min(*t0, *t1), 1e9 * std::max(*t0, *t1)};
        m.aux.v_bounds = std::array<double, 2>{std::min(*v0, *v1), std::max(*v0, *v1)};
        m.aux.cursor_sel = false;
        log_line("[INFO] Set region to " + m.aux.to_json().dump());
    }
    notify(Change::updated, nullptr);
}

void MeasurementList::evaluate(MeasurementState& m, const MeasurementDispatcher& dispatcher, double sweeps) {
    const ChannelModel* model = _channels.get(m.channel);
    m.rescale_band(model ? model->state().attenuation : 1.0);
    const meas::Measurement* row = meas::find_measurement(m.name);
    try {
        if (!row) throw meas::MeasurementFailure("Unknown measurement");
        const meas::MeasurementResult r =
            dispatcher.evaluate(*row, m.channel, m.rel_ch, m.aux.t_bounds, m.aux.v_bounds);
        m.take(r);
        if (r.err) {
            m.message = *r.err;
            return;
        }
        m.record(r.val, sweeps, MeasurementState::Clock::now());
        m.message.reset();
    } catch (const meas::MeasurementFailure& e) {
        m.drop_markers();
        m.message = e.what();
    }
}

json MeasurementList::to_json() const {
    json list = json::array();
    for (const Entry& e : _entries) {
        json out{{"channel", e->channel}, {"name", e->name}, {"aux_info", e->aux.to_json()}};
        if (e->rel_ch) out["rel_ch"] = *e->rel_ch;
        list.push_back(std::move(out));
    }
    return json{{"entries", list}};
}

std::vector<SavedMeasurement> MeasurementList::parse(const json& section) {
    if (!section.is_object() || !section.contains("entries") || !section.at("entries").is_array())
        throw std::invalid_argument("\"measurements\" has no list of \"entries\"");
    std::vector<SavedMeasurement> out;
    for (const json& e : section.at("entries")) {
        if (!e.is_object() || !e.contains("channel") || !e.contains("name") || !e.at("name").is_string())
            throw std::invalid_argument("a measurement entry lacks its channel or name");
        SavedMeasurement s{channel_field(e, "channel"), e.at("name").get<std::string>(), std::nullopt, std::nullopt};
        if (!meas::find_measurement(s.name)) throw std::invalid_argument("unknown measurement \"" + s.name + "\"");
        if (e.contains("aux_info")) s.aux = MeasurementAux::from_json(e.at("aux_info"));
        if (e.contains("rel_ch")) s.rel_ch = channel_field(e, "rel_ch");
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<int> MeasurementList::resolve(int saved, int instrument_channels) const {
    if (saved >= instrument_channels) return std::nullopt;
    const auto all = _channels.all();
    if (static_cast<std::size_t>(saved) >= all.size() || all[static_cast<std::size_t>(saved)]->pseudo)
        return std::nullopt;
    return all[static_cast<std::size_t>(saved)]->index;
}

void MeasurementList::restore(const std::vector<SavedMeasurement>& saved, int instrument_channels, double sweeps) {
    clear();
    for (const SavedMeasurement& s : saved) {
        const std::optional<int> channel = resolve(s.channel, instrument_channels);
        const std::optional<int> rel = s.rel_ch ? resolve(*s.rel_ch, instrument_channels) : std::nullopt;
        if (!channel || (s.rel_ch && !rel)) {
            log_line("[INFO] Measurement \"" + s.name +
                     "\" not restored: its channel is not an instrument channel here");
            continue;
        }
        add(*channel, s.name, s.aux.value_or(MeasurementAux{}), rel, sweeps);
    }
}

int MeasurementList::subscribe(Listener listener) {
    _listeners.emplace(_next_handle, std::move(listener));
    return _next_handle++;
}

void MeasurementList::unsubscribe(int handle) { _listeners.erase(handle); }

void MeasurementList::notify(Change change, const Entry& entry) {
    // A listener may unsubscribe while it is told.
    const auto listeners = _listeners;
    for (const auto& [handle, listener] : listeners) listener(change, entry);
}

}  // namespace zn::app

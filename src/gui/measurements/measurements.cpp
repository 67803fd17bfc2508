#include "gui/measurements/measurements.h"

#include "core/cpu_time.h"
#include "core/log.h"
#include "core/numeric.h"
#include "gui/components/icon_button.h"
#include "gui/measurements/extended_measurement_info.h"
#include "gui/measurements/measurement_dialog.h"
#include "gui/measurements/measurement_entry.h"
#include "gui/measurements/measurement_plot.h"
#include "gui/tools/zero_trim.h"
#include "measurements/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <stdexcept>

namespace zn::gui {

namespace {

// A saved entry, checked.
struct SavedEntry {
    int channel;
    std::string name;
    std::optional<MeasurementAux> aux;
    std::optional<int> rel_ch;
};

int channel_field(const json& entry, const char* key) {
    const json& v = entry.at(key);
    if (!v.is_number_integer()) throw std::invalid_argument(std::string("\"") + key + "\" is not a channel number");
    const std::optional<long long> c = checked_integer(v.get<double>(), 0, N_CH - 1);
    if (!c) throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
    return static_cast<int>(*c);
}

std::vector<SavedEntry> check_section(const json& section) {
    if (!section.is_object() || !section.contains("entries") || !section.at("entries").is_array())
        throw std::invalid_argument("\"measurements\" has no list of \"entries\"");
    std::vector<SavedEntry> out;
    for (const json& e : section.at("entries")) {
        if (!e.is_object() || !e.contains("channel") || !e.contains("name") || !e.at("name").is_string())
            throw std::invalid_argument("a measurement entry lacks its channel or name");
        SavedEntry s{channel_field(e, "channel"), e.at("name").get<std::string>(), std::nullopt, std::nullopt};
        if (!meas::find_measurement(s.name)) throw std::invalid_argument("unknown measurement \"" + s.name + "\"");
        if (e.contains("aux_info")) s.aux = MeasurementAux::from_json(e.at("aux_info"));
        if (e.contains("rel_ch")) s.rel_ch = channel_field(e, "rel_ch");
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

void check_measurements_section(const json& section) { check_section(section); }

namespace {

// The instrument channel at a saved position; references and math channels
// are not saved with the settings, so entries on them are not restored.
std::optional<int> resolve(int saved) {
    const int instrument = gui.api ? gui.api->CHANNELS : 4;
    if (saved >= instrument) return std::nullopt;
    const auto all = gui.channels.all();
    if (static_cast<std::size_t>(saved) >= all.size() || all[static_cast<std::size_t>(saved)]->pseudo)
        return std::nullopt;
    return all[static_cast<std::size_t>(saved)]->index;
}

}  // namespace

Measurements::Measurements(QWidget* parent) : QWidget(parent) {
    setFixedHeight(75);
    _layout = new QHBoxLayout(this);
    label = new QLabel("Measurements", this);
    add_button = flat_icon_button(30, 12, this);
    gear_button = flat_icon_button(30, 20, this);
    gui.setToolTip(add_button, "Add a new automatic measurement.");
    gui.setToolTip(gear_button, "Display extended statistics, bulk add/remove, and export measurement history.");
    _layout->addWidget(label);
    _layout->addWidget(add_button);
    _layout->addWidget(gear_button);
    _layout->addStretch();
    connect(add_button, &QPushButton::clicked, this, [this] { handle_add(); });
    connect(gear_button, &QPushButton::clicked, this, [this] { _extended_info(); });
    apply_theme();
    _start.start();
    connect(&_timer, &QTimer::timeout, this, [this] { update(); });
    _timer.start(100);
}

Measurements::~Measurements() {
    // Its windows read the bar: they go with it.
    delete info.data();
    for (const auto& p : plots) delete p.data();
    // Nothing may point at an entry once the bar has gone.
    for (MeasurementEntry* e : entries())
        if (e->active()) gui._active_meas[e->channel()] = nullptr;
}

void Measurements::update() {
    const double t0 = thread_cpu_ms();
    gui.dispatcher.update();
    for (MeasurementEntry* e : entries()) e->update();
    if (_start.elapsed() < 3000) auto_trim_offset();
    last_tick_ms = thread_cpu_ms() - t0;
}

std::vector<MeasurementEntry*> Measurements::entries() const {
    std::vector<MeasurementEntry*> out;
    for (int i = 1; i < _layout->count() - LAYOUT_WIDGETS; ++i)
        if (auto* e = qobject_cast<MeasurementEntry*>(_layout->itemAt(i)->widget())) out.push_back(e);
    return out;
}

void Measurements::handle_add() {
    MeasurementDialog dialog(
        [this](int channel, const std::string& name, std::optional<int> rel_ch) {
            add_measurement(channel, name, true, std::nullopt, rel_ch);
        },
        this);
    dialog.exec();
}

MeasurementEntry* Measurements::add_measurement(int channel, const std::string& name, bool,
                                                std::optional<MeasurementAux> aux_info, std::optional<int> rel_ch) {
    auto* entry = new MeasurementEntry(*this, channel, name, aux_info.value_or(MeasurementAux{}), rel_ch, this);
    insert(entry);
    return entry;
}

void Measurements::insert(MeasurementEntry* entry) {
    _layout->insertWidget(_layout->count() - LAYOUT_WIDGETS, entry);
    label->hide();
    if (info) info->_update_layout();
}

void Measurements::take_out(MeasurementEntry* entry) {
    // The channel shows no measurement until one of its entries is clicked.
    gui._active_meas[entry->channel()] = nullptr;
    _layout->removeWidget(entry);
    entry->hide();
    label->setVisible(entries().empty());
    if (info) info->_update_layout();
}

void Measurements::remove_measurement(MeasurementEntry* entry, bool) { take_out(entry); }

void Measurements::remove_all_channel(int channel) {
    const ChannelModel* model = gui.channels.get(channel);
    log_line("Removing all " + (model ? model->name() : std::to_string(channel)));
    for (MeasurementEntry* e : entries()) {
        if (e->channel() != channel && e->state().rel_ch != channel) continue;
        remove_measurement(e, false);
        e->deleteLater();
    }
}

void Measurements::_extended_info() {
    if (info) return;
    info = new ExtendedMeasurementInfo(*this);
    info->setAttribute(Qt::WA_DeleteOnClose);
    gear_button->hide();
    info->show();
    info->_update_layout();
}

MeasurementPlot* Measurements::open_plot(MeasurementEntry* entry) {
    auto* plot = new MeasurementPlot(*this, entry);
    plots.emplace_back(plot);
    plot->show();
    return plot;
}

void Measurements::apply_theme() {
    const QString suffix = gui.light_mode() ? "-light" : "";
    add_button->setIcon(QIcon("icons/add" + suffix + ".png"));
    gear_button->setIcon(QIcon("icons/gear" + suffix + ".png"));
}

json Measurements::serialize() {
    apply_theme();
    json list = json::array();
    for (MeasurementEntry* e : entries()) list.push_back(e->serialize());
    return json{{"entries", list}};
}

void Measurements::deserialize(const json& section) {
    const std::vector<SavedEntry> saved = check_section(section);
    for (MeasurementEntry* e : entries()) {
        remove_measurement(e);
        e->deleteLater();
    }
    for (const SavedEntry& s : saved) {
        const std::optional<int> channel = resolve(s.channel);
        const std::optional<int> rel = s.rel_ch ? resolve(*s.rel_ch) : std::nullopt;
        if (!channel || (s.rel_ch && !rel)) {
            log_line("[INFO] Measurement \"" + s.name +
                     "\" not restored: its channel is not an instrument channel here");
            continue;
        }
        add_measurement(*channel, s.name, true, s.aux, rel);
    }
}

}  // namespace zn::gui

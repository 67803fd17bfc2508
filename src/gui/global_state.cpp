#include "gui/global_state.h"

#include "core/log.h"
#include "gui/bottombar.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/topbar.h"
#include "gui/util.h"

#include <QMainWindow>

#include <algorithm>
#include <cmath>

namespace zn::gui {

GUIGlobalState gui;

json TimeTransform::to_json() const {
    json units = json::array({symbol, name, factor});
    return json{{"units", units}, {"vprop", vprop}, {"tdr", tdr}};
}

TimeTransform TimeTransform::from_json(const json& record) {
    TimeTransform t;
    const json& units = record.at("units");
    t.symbol = units.at(0).get<std::string>();
    t.name = units.at(1).get<std::string>();
    t.factor = units.at(2).get<double>();
    t.vprop = record.at("vprop").get<double>();
    t.tdr = record.at("tdr").get<bool>();
    return t;
}

GUIGlobalState::GUIGlobalState() = default;
GUIGlobalState::~GUIGlobalState() = default;

void GUIGlobalState::publish(QMainWindow* window, Topbar* top, Bottombar* bottom, Sidebar* side, Screen* display) {
    main = window;
    topbar = top;
    bottombar = bottom;
    sidebar = side;
    screen = display;
    sync.send_all();
}

void GUIGlobalState::set_power_user(bool on) {
    // Runs in full on every assignment, also when the value is unchanged.
    _power_user = on;
    if (api && api->cache) api->cache.set(backend::cell::EARLIEST_DELAY, on ? 5 : 11);
    if (topbar) topbar->update_pu_panels();
    if (main) main->setMinimumWidth(on ? 1250 : 900);
    timebase.set_power_user(on);
    for (const auto& c : channels.all()) c->multival.reset();
}

std::vector<double> GUIGlobalState::trace(int idx, bool mask) const {
    const ChannelModel* channel = channels.get(idx);
    const double factor = channel ? channel->state().attenuation : 1.0;
    std::vector<double> values;
    if (idx > 7) {
        if (channel) values = channel->data.values;
    } else if (_post_processor[static_cast<std::size_t>(idx)]) {
        values = _post_processor[static_cast<std::size_t>(idx)](idx);
    } else if (api && api->cache) {
        // Scaled as it is copied: one pass over the cache's strided column.
        const StridedView column = api->trace(idx);
        values.reserve(column.size);
        for (std::size_t t = 0; t < column.size; ++t) values.push_back(column[t] * factor);
        if (mask) {
            const std::vector<bool> has = api->mask(idx);
            for (std::size_t t = 0; t < values.size(); ++t)
                if (!has[t]) values[t] = NAN;
        }
        return values;
    }
    for (double& v : values) v *= factor;
    return values;
}

QImage GUIGlobalState::display_image() const { return screen ? screen->grabFramebuffer() : QImage(); }

void GUIGlobalState::trace_source_changed() {
    if (api) api->_full_update = true;
    if (screen) screen->mark_changed();
}

std::vector<std::vector<double>> GUIGlobalState::trace() const {
    std::vector<std::vector<double>> out;
    if (!api) return out;
    for (int i = 0; i < api->CHANNELS; ++i) out.push_back(trace(i));
    return out;
}

std::string GUIGlobalState::_to_time_unit(double& value) const {
    if (!_time_transform) return "s";
    value *= _time_transform->factor;
    if (_time_transform->symbol != "s") {
        value *= _time_transform->vprop;
        if (_time_transform->tdr) value /= 2;
    }
    return _time_transform->symbol;
}

QString GUIGlobalState::_format_time(double value, int max_precision) const {
    const std::string unit = _to_time_unit(value);
    if (value >= 1000) max_precision = std::max(max_precision - 1, 0);
    const bool prefix = unit == "m" || unit == "s";
    return QString::fromStdString(format_value(value, prefix, max_precision) + unit);
}

QStringList GUIGlobalState::_format_times(std::vector<double> values) const {
    std::string unit = "s";
    int max_precision = 4;
    for (double& v : values) {
        unit = _to_time_unit(v);
        if (v >= 1000) max_precision = 3;
    }
    QStringList out;
    for (const std::string& text : format_series(values, unit == "m" || unit == "s", max_precision))
        out << QString::fromStdString(text + unit);
    return out;
}

void GUIGlobalState::setToolTip(QWidget* widget, const QString& text, const QString& stylesheet) {
    widget->setToolTip(text);
    const QString fixed = "QToolTip {color: black; background-color: white; border: none;} QPushButton {border: none}";
    widget->setStyleSheet(stylesheet.isNull() ? fixed : "QWidget {" + stylesheet + "} " + fixed);
    _tooltip_list.emplace_back(widget, text);
}

void GUIGlobalState::globalEnableTooltip(bool enable) {
    for (const auto& [widget, text] : _tooltip_list)
        if (widget) widget->setToolTip(enable ? text : QString());
}

void GUIGlobalState::reset() {
    if (api) api->close();
    api.reset();
    set_power_user(false);
    set_focused_channel(0);
    channels.clear();
    trigger.assign(TriggerState{});
    timebase.set_power_user(false);
    timebase.assign(TimebaseModel().state());
    acquisition.assign(AcquisitionState{});
    display.assign(DisplayOptionsState{});
    cursors = CursorModel{};
    dispatcher = MeasurementDispatcher{};
    for (auto& p : _post_processor) p = nullptr;
    _deembed_info.clear();
    _deembed_s21.clear();
    _fft_settings = json::object();
    _active_meas.clear();
    _auto_nmin_check_state.reset();
    _dc_zeroed = false;
    _time_transform.reset();
    _tooltip_list.clear();
    _autotracking.reset();
    _deser_version.reset();
    app = nullptr;
}

json GUIGlobalState::serialize() const {
    return json{{"hist", display.state().histogram}, {"power_user", _power_user}};
}

void GUIGlobalState::deserialize(const json& record) {
    display.set(&DisplayOptionsState::histogram, record.at("hist").get<bool>());
    set_power_user(record.at("power_user").get<bool>());
    log_line(_power_user ? "True" : "False");
}

}  // namespace zn::gui

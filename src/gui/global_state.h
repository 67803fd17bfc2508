#pragma once
// The one object through which the GUI's widgets, renderers and tools find
// each other and share display-wide settings. It owns none of the widgets.

#include "app/model/acquisition_model.h"
#include "app/model/channel_list.h"
#include "app/model/cursor_model.h"
#include "app/model/deembed_record.h"
#include "app/model/display_options.h"
#include "app/model/measurement_state.h"
#include "app/model/timebase_model.h"
#include "app/model/trigger_model.h"
#include "backend/api.h"
#include "core/s21.h"
#include "gui/app_names.h"
#include "gui/deembed_processor.h"
#include "gui/instrument_sync.h"
#include "gui/measurement_dispatcher.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QApplication;
class QMainWindow;

namespace zn::app {
struct TrackingState;
}  // namespace zn::app

namespace zn::gui {

class Topbar;
class Bottombar;
class Sidebar;
class Screen;

using json = nlohmann::ordered_json;

// Distance units for time readouts: the units row (symbol, name, units per
// second at the speed of light), the velocity of propagation, TDR halving.
struct TimeTransform {
    std::string symbol = "s";
    std::string name = "Seconds";
    double factor = 1;
    double vprop = 1;
    bool tdr = false;

    json to_json() const;
    static TimeTransform from_json(const json& record);
    bool operator==(const TimeTransform&) const = default;
};

// A trace post-processor: channel index -> processed trace, unattenuated V.
using PostProcessor = std::function<std::vector<double>(int)>;

class GUIGlobalState {
public:
    static constexpr const char* VERSION = "2.6.11";

    GUIGlobalState();
    ~GUIGlobalState();

    // The theme and the Options menu's switches.
    DisplayOptions display;
    bool light_mode() const { return display.state().light; }
    std::string highlight_color() const { return app::highlight_color(light_mode()); }
    bool enable_hist() const { return display.state().histogram; }
    bool enable_channel_labels() const { return display.state().channel_labels; }

    int focused_channel() const { return channels.focused_index(); }
    void set_focused_channel(int index) { channels.set_focused(index); }
    // Returns a handle for removing the callback again (deleted pseudo channels).
    int add_focused_channel_callback(std::function<void()> callback) { return channels.on_focus(std::move(callback)); }
    void remove_focused_channel_callback(int handle) { channels.unsubscribe(handle); }

    std::array<PostProcessor, 8> _post_processor;
    // Per hardware channel: what its de-embedding is, the S21 in force (none
    // before a file is loaded) and the post-processor that divides it out.
    std::map<int, DeembedRecord> _deembed_info;
    std::map<int, std::optional<S21Table>> _deembed_s21;
    DeembedProcessor deembedder;
    json _fft_settings = json::object();

    bool power_user() const { return _power_user; }
    void set_power_user(bool on);

    // Per channel the measurement whose markers and region the display shows.
    std::map<int, const MeasurementState*> _active_meas;
    // The measurements' view of the channels, refreshed by the measurement bar.
    MeasurementDispatcher dispatcher;
    // The sampling dialog's check state (0 or 2) once it was used: documents
    // keep that form of the automatic-minimum flag.
    std::optional<int> _auto_nmin_check_state;
    // The automatic DC offset trim has acted (it does so once per run).
    bool _dc_zeroed = false;
    std::optional<TimeTransform> _time_transform;
    std::vector<std::pair<QPointer<QWidget>, QString>> _tooltip_list;
    std::shared_ptr<TrackingState> _autotracking;

    // The window's regions, published together once the main window is built.
    QApplication* app = nullptr;
    QPointer<QMainWindow> main;
    QPointer<Topbar> topbar;
    QPointer<Bottombar> bottombar;
    QPointer<Sidebar> sidebar;
    QPointer<Screen> screen;
    void publish(QMainWindow* window, Topbar* top, Bottombar* bottom, Sidebar* side, Screen* display);

    // State models: the widgets edit and show them, everything else reads
    // them; the sync carries them to the instrument.
    ChannelList channels;
    TriggerModel trigger;
    TimebaseModel timebase;
    AcquisitionModel acquisition;
    CursorModel cursors;
    InstrumentSync sync{*this};
    std::optional<std::string> _deser_version;

    // The backend, created at program start.
    std::unique_ptr<backend::API> api;

    // One channel's trace in displayed volts (a new array), NaN where not
    // measured when `mask` is set.
    std::vector<double> trace(int idx, bool mask = false) const;
    std::vector<std::vector<double>> trace() const;
    // What the display shows, rendered now at its device pixel ratio; null
    // without a display.
    QImage display_image() const;
    // A post-processor came or went: every column of the shown traces is
    // read again, not only those measured next.
    void trace_source_changed();

    QString _format_time(double value, int max_precision = 4) const;
    // Axis labels: _format_time's texts, with more decimals where neighbours
    // would read the same.
    QStringList _format_times(std::vector<double> values) const;

    void setToolTip(QWidget* widget, const QString& text, const QString& stylesheet = QString());
    void globalEnableTooltip(bool enable);

    json serialize() const;
    void deserialize(const json& record);

    // Everything back as a fresh program has it: the backend closed and gone,
    // every model and field at its start value. The widgets must be gone first.
    void reset();

private:
    // Converts a time in seconds to the time axis unit in force; returns its symbol.
    std::string _to_time_unit(double& value) const;
    bool _power_user = false;
};

// The single instance.
extern GUIGlobalState gui;

}  // namespace zn::gui

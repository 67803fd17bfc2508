#pragma once
// The program's state, shared by every client: the window, `zentrel capture`
// and the remote-control server read and change the same models through
// here. No widget and no display: a client with windows adds its own
// reactions through the two hooks below.

#include "app/auto_setup_request.h"
#include "app/counted_run.h"
#include "app/deembed_processor.h"
#include "app/eye_analysis.h"
#include "app/instrument_sync.h"
#include "app/measurement_dispatcher.h"
#include "app/model/acquisition_model.h"
#include "app/model/channel_list.h"
#include "app/model/cursor_model.h"
#include "app/model/deembed_record.h"
#include "app/model/deembedding.h"
#include "app/model/display_options.h"
#include "app/model/eye_settings.h"
#include "app/model/fft_choices.h"
#include "app/model/jitter_settings.h"
#include "app/model/measurement_list.h"
#include "app/model/remote_settings.h"
#include "app/model/time_transform.h"
#include "app/model/timebase_model.h"
#include "app/model/trigger_model.h"
#include "app/tracking.h"
#include "backend/api.h"
#include "core/s21.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zn::app {

using json = nlohmann::ordered_json;

// What one step of the data brought: the engine's new columns (none when
// nothing was measured since the last step) and whether any math channel
// was evaluated.
struct FrameData {
    std::optional<backend::UpdateRecord> update;
    bool math = false;
};

class Session {
public:
    static constexpr const char* VERSION = "2.6.11";

    Session();
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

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

    // Per hardware channel: the record, the S21 in force and the
    // post-processor; `deembedder` divides the S21 out.
    Deembedding deembedding;
    DeembedProcessor deembedder;
    // The FFT window's choices once one was closed or a document had them.
    std::optional<FFTChoices> _fft_settings;

    bool power_user() const { return power_user_mode.state(); }
    // Runs in full on every call, also when the value is unchanged;
    // subscribers of the mode hear of a change.
    void set_power_user(bool on);
    Observable<bool> power_user_mode;

    // The measurements' view of the channels, refreshed once per tick.
    MeasurementDispatcher dispatcher;
    // The sampling dialog's check state (0 or 2) once it was used: documents
    // keep that form of the automatic-minimum flag.
    std::optional<int> _auto_nmin_check_state;
    // The automatic DC offset trim has acted (it does so once per run).
    bool _dc_zeroed = false;
    // The distance units for time readouts; none for plain seconds.
    Observable<std::optional<TimeTransform>> _time_transform;
    std::optional<std::string> _deser_version;

    // State models: the clients edit and show them; the sync carries them to
    // the instrument.
    ChannelList channels;
    TriggerModel trigger;
    TimebaseModel timebase;
    AcquisitionModel acquisition;
    CursorModel cursors;
    // The automatic measurements; each channel's active one is what the
    // display's overlay shows.
    MeasurementList measurements{channels};
    InstrumentSync sync{*this};
    // Timebase auto-tracking; stepped by the ticks.
    Tracking _autotracking{*this};
    // Auto setup, served by the sampler while the event loop runs on.
    AutoSetupRequest auto_setup{*this};
    // A run of a given number of sweeps (the remote :SINGle); stepped by the ticks.
    CountedRun counted{*this};
    // Eye analysis per channel: its settings, and what the ticks find.
    EyeSettingsModel eye_settings;
    JitterSettingsModel jitter_settings;
    EyeAnalysis eyes{*this};
    // Whether the remote-control server listens, and where.
    RemoteSettingsModel remote;
    // The settings document of the start-up layout: the remote *RST.
    json initial_setup;

    // The backend, created at program start.
    std::unique_ptr<backend::API> api;

    // Start-up, the same for every client: the instrument channels' models,
    // the backend for that many channels and its sampler process (a port, or
    // the emulated instrument without one). Throws when the sampler cannot start.
    void open_instrument(int channels, const std::optional<std::string>& port);
    // The start-up channel layout: offsets spread over the screen, traces in
    // vector mode (demo mode keeps the second channel in the density view);
    // channel 1 focused. Kept as `initial_setup`.
    void apply_initial_layout(bool demo);

    // One channel's trace in displayed volts (a new array), NaN where not
    // measured when `mask` is set.
    std::vector<double> trace(int idx, bool mask = false) const;
    std::vector<std::vector<double>> trace() const;
    // One step of the data between the engine and its readers, the same for
    // every client: the columns measured since the last step, every math
    // channel evaluated on them, min/max hold kept. The display takes one
    // before it draws, a client without one (the capture, the server) when
    // it needs current data.
    FrameData step_frame();
    // The same without reading the engine's new columns (they stay for the
    // display): math channels evaluated, min/max hold kept. True when a
    // math channel was evaluated.
    bool refresh_data();

    // Completed sweeps so far (0 without a backend).
    double sweeps() const;
    // One evaluation of every measurement on this moment's channels.
    void tick_measurements();
    // The measurements, then auto-tracking.
    void tick();
    // From now on the session ticks every 100 ms on this thread's event
    // loop, whoever shows it.
    void start_ticks();
    void stop_ticks();

    // A post-processor came or went: every column of the shown traces is
    // read again, not only those measured next.
    void trace_source_changed();

    // The "options" section of the settings document.
    json serialize() const;
    void deserialize(const json& record);

    // Everything back as a fresh program has it: the backend closed and gone,
    // every model and field at its start value.
    virtual void reset();

protected:
    std::unique_ptr<QTimer> _tick_timer;

    // What a client with windows does besides: panels that follow the mode,
    // a display that redraws every column.
    virtual void power_user_changed() {}
    virtual void trace_source_hook() {}
};

// The one session of this process.
Session& session();

}  // namespace zn::app

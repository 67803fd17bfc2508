#pragma once
// Carries the state models to the instrument: a channel's windows and
// enabled cell, the trigger, the time axis, run and stop. Whoever changes a
// model (a panel, the pointer, a settings document) needs to know nothing of
// the backend, and with no backend attached nothing is sent.

namespace zn::backend {
class API;
}

namespace zn::app {

class ChannelModel;
struct ChannelSettings;
class Session;

class InstrumentSync {
public:
    explicit InstrumentSync(Session& state);
    InstrumentSync(const InstrumentSync&) = delete;
    InstrumentSync& operator=(const InstrumentSync&) = delete;

    // Sends every model as it stands (a backend was just attached, or the
    // window built).
    void send_all();

private:
    backend::API* api() const;
    void channel_changed(ChannelModel& channel, const ChannelSettings* before);
    void send_windows(const ChannelModel& channel);
    void send_trigger();
    void send_axis();
    void send_fast_mode();
    void send_running();

    Session& _gui;
};

}  // namespace zn::app

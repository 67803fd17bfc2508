/*
 * Keeps the server in step with gui.remote. Changes to the settings and choices made in the dialog
 * both end in follow(), which opens, moves or closes the server, records why it is not listening,
 * and emits changed for those that display the state.
 */
#include "gui/remote_control.h"

#include "core/log.h"
#include "gui/global_state.h"

namespace zn::gui {

RemoteControl::RemoteControl(QObject* parent) : QObject(parent), _server(gui) {
    connect(&_server, &app::RemoteServer::clients_changed, this, [this] { emit changed(); });
    _subscription = gui.remote.subscribe([this](const app::RemoteSettings& now) { follow(now); });
    // Applies the settings already held, without waiting for a change.
    follow(gui.remote.state());
}

RemoteControl::~RemoteControl() { gui.remote.unsubscribe(_subscription); }

void RemoteControl::choose(const app::RemoteSettings& settings) {
    // Recorded first, because assign leads to follow() through the subscription, and follow()
    // compares against it.
    _chosen_address = settings.address;
    if (settings == gui.remote.state())
        follow(settings);  // a retry, e.g. once the port is free again
    else
        gui.remote.assign(settings);
}

void RemoteControl::follow(const app::RemoteSettings& r) {
    _problem.clear();
    if (!r.enabled) {
        _server.close();
    } else if (!app::loopback_address(r.address) && r.address != _chosen_address) {
        _server.close();
        _problem = "the settings ask to listen on " + r.address +
            ", which other machines can reach: choose it in Options > Remote Control to allow it";
        log_line("Remote control: not started: " + _problem);
    } else if (!_server.listening() || r.address != _address || r.port != _requested_port) {
        // Reached only when something must change: a server already listening at the same address
        // and requested port is left alone, so its clients are not disturbed by a repeated
        // notification.
        std::string error;
        if (_server.listen(r.address, r.port, error)) {
            _address = r.address;
            _requested_port = r.port;
        } else {
            _problem = error;
            log_line("Remote control: " + error);
        }
    }
    emit changed();
}

std::string RemoteControl::status_text() const {
    // A recorded problem outranks the plain "Off".
    if (!_problem.empty()) return "Not listening: " + _problem;
    if (!_server.listening()) return "Off";
    const int n = clients();
    return "Listening on " + _address + ":" + std::to_string(port()) + ", " + std::to_string(n) +
        (n == 1 ? " client" : " clients") + " connected";
}

}  // namespace zn::gui

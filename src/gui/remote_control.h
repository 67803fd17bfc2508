#pragma once
// The window's remote-control server: listens while the settings say so,
// where they say, and tells the indicator and the dialog how it stands. An
// address other machines can reach is taken only once the user chose it in
// the dialog: a settings file alone never opens the instrument to the
// network.

#include "app/model/remote_settings.h"
#include "app/remote/remote_server.h"

#include <QObject>

#include <string>

namespace zn::gui {

class RemoteControl : public QObject {
    Q_OBJECT
public:
    explicit RemoteControl(QObject* parent = nullptr);
    ~RemoteControl() override;

    // The dialog's choice: its address counts as the user's own.
    void choose(const app::RemoteSettings& settings);

    bool listening() const { return _server.listening(); }
    int clients() const { return _server.client_count(); }
    int port() const { return _server.port(); }
    // Why the server does not listen although it should, or "".
    const std::string& problem() const { return _problem; }
    // "Listening on 127.0.0.1:5025, 1 client", "Off", or the problem.
    std::string status_text() const;

    app::RemoteServer& server() { return _server; }

signals:
    void changed();

private:
    void follow(const app::RemoteSettings& settings);

    app::RemoteServer _server;
    int _subscription = -1;
    std::string _chosen_address;
    std::string _address;  // where it listens now
    int _requested_port = 0;
    std::string _problem;
};

}  // namespace zn::gui

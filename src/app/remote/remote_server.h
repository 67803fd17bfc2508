#pragma once
// The remote-control server: SCPI over TCP, one line a program message.
// Sockets are non-blocking on the session's thread; each client's commands
// run in turn, a slice at a time, so the event loop (and the display, where
// there is one) never waits for a client. What one client may make the
// server hold is bounded: one message being received, one being answered.

#include "app/remote/client_state.h"
#include "app/remote/scpi_interpreter.h"
#include "core/scpi_input.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace zn::app {

class Session;

class RemoteServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_CLIENTS = 32;
    // Responses not yet taken by a client beyond this hold its next command.
    static constexpr qint64 MAX_UNSENT = 16 << 20;

    explicit RemoteServer(Session& s, QObject* parent = nullptr);
    ~RemoteServer() override;

    // Listens at an address ("127.0.0.1", "0.0.0.0", "::1") and port (0:
    // any free one). False, with `error` saying why, when it cannot.
    bool listen(const std::string& address, int port, std::string& error);
    void close();
    bool listening() const;
    int port() const;
    int client_count() const { return static_cast<int>(_clients.size()); }

    ScpiInterpreter& interpreter() { return _interpreter; }

signals:
    void clients_changed(int count);

private:
    struct Client;
    void accept();
    void pump(Client& c);
    bool take_message(Client& c);
    void send(Client& c, const std::string& out);
    void drop(Client* c);
    void check_waits();
    Client* find(QTcpSocket* socket);

    ScpiInterpreter _interpreter;
    std::unique_ptr<QTcpServer> _server;
    std::vector<std::unique_ptr<Client>> _clients;
    QTimer _waits;
};

}  // namespace zn::app

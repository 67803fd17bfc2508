/*
 * Accepts TCP clients, cuts their input into messages and runs these through one shared
 * interpreter, writing the answers back. Everything happens on the event loop: socket signals, the
 * wait timer and zero-delay timers all lead to pump, which goes on with a client from the point
 * its state records. A pump stops when input runs out, a command waits, too much output is unsent
 * or its time slice is over, and each case has its own trigger to start it again. Callbacks hold
 * the socket and look the client up, since it may have been dropped meanwhile.
 */
#include "app/remote/remote_server.h"

#include "app/model/remote_settings.h"
#include "app/session.h"
#include "core/log.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace zn::app {

// What the server keeps for one connection. It is found by its socket pointer, and state carries a
// half-run message from one pump to the next.
struct RemoteServer::Client {
    QTcpSocket* socket = nullptr;  // owned by the server object
    std::string peer;
    scpi::InputFramer framer;
    ClientState state;
    bool scheduled = false;  // a pump is queued on the event loop
};

namespace {

// How long one client's commands run before the event loop gets a turn.
constexpr qint64 SLICE_MS = 10;
// 65536 bytes a read; accept lets a socket buffer four times this, 256 KiB.
constexpr qint64 READ_CHUNK = 64 << 10;

std::string peer_of(const QTcpSocket& s) {
    return s.peerAddress().toString().toStdString() + ":" + std::to_string(s.peerPort());
}

}  // namespace

RemoteServer::RemoteServer(Session& s, QObject* parent) : QObject(parent), _interpreter(s) {
    // Waiting clients are looked at every 20 ms. pump starts the timer when a command waits, and
    // check_waits stops it when no client waits any more.
    _waits.setInterval(20);
    connect(&_waits, &QTimer::timeout, this, [this] { check_waits(); });
}

// Drops the clients while the server's members still exist; left to QObject, the child sockets
// would be deleted only after those members were gone.
RemoteServer::~RemoteServer() { close(); }

bool RemoteServer::listen(const std::string& address, int port, std::string& error) {
    // An earlier listener and its clients go first, so a failed call leaves nothing listening.
    close();
    QHostAddress host;
    if (address == "localhost")
        host = QHostAddress::LocalHost;
    else if (!host.setAddress(QString::fromStdString(address))) {
        error = "\"" + address + "\" is not an IP address";
        return false;
    }
    if (port < 0 || port > 65535) {
        error = "the port must lie between 1 and 65535";
        return false;
    }
    _server = std::make_unique<QTcpServer>();
    _server->setMaxPendingConnections(MAX_CLIENTS);
    if (!_server->listen(host, static_cast<quint16>(port))) {
        error =
            "cannot listen on " + address + ":" + std::to_string(port) + ": " + _server->errorString().toStdString();
        // Without the reset, a server that never listened would stay behind as if it were in use.
        _server.reset();
        return false;
    }
    connect(_server.get(), &QTcpServer::newConnection, this, [this] { accept(); });
    // Asks port() for the number, because with port 0 the system has chosen one.
    std::string line = "Remote control: listening on " + address + ":" + std::to_string(this->port());
    if (!loopback_address(address)) line += ", reachable from other machines (nothing but the network guards it)";
    log_line(line);
    return true;
}

// Each round drops the last client, which shortens the list until the loop ends. A second call
// finds nothing to stop and logs nothing.
void RemoteServer::close() {
    const bool had = _server || !_clients.empty();
    while (!_clients.empty()) drop(_clients.back().get());
    if (_server) _server->close();
    _server.reset();
    _waits.stop();
    if (had) log_line("Remote control: stopped");
}

bool RemoteServer::listening() const { return _server && _server->isListening(); }

int RemoteServer::port() const { return _server ? _server->serverPort() : 0; }

RemoteServer::Client* RemoteServer::find(QTcpSocket* socket) {
    for (const auto& c : _clients)
        if (c->socket == socket) return c.get();
    return nullptr;
}

void RemoteServer::accept() {
    // One signal may stand for several connections, so the queue is emptied each time.
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        if (static_cast<int>(_clients.size()) >= MAX_CLIENTS) {
            log_line("Remote control: refused " + peer_of(*socket) + ": " + std::to_string(MAX_CLIENTS) +
                     " clients are connected");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // nextPendingConnection returns a child of the QTcpServer; with the new parent its life no
        // longer depends on that object.
        socket->setParent(this);
        // Qt reads no more from the network than this ahead of us.
        socket->setReadBufferSize(READ_CHUNK * 4);
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->peer = peer_of(*socket);
        Client* c = client.get();
        _clients.push_back(std::move(client));
        log_line("Remote control: " + c->peer + " connected");
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (Client* c = find(socket)) pump(*c);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            // A pump halted by more than 16 MiB of unsent output is restarted from here once less
            // than 8 MiB is left, so it does not stop and start around a single limit.
            if (Client* c = find(socket); c && c->socket->bytesToWrite() < MAX_UNSENT / 2) pump(*c);
        });
        // Dropped on a later turn: a pump under way keeps its client.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            QTimer::singleShot(0, this, [this, socket] {
                if (Client* c = find(socket)) drop(c);
            });
        });
        emit clients_changed(client_count());
    }
}

// Removes and frees the client, so c must not be used afterwards. A pointer that is not in the
// list is ignored.
void RemoteServer::drop(Client* c) {
    const auto at = std::find_if(_clients.begin(), _clients.end(), [c](const auto& p) { return p.get() == c; });
    if (at == _clients.end()) return;
    log_line("Remote control: " + c->peer + " disconnected");
    QTcpSocket* socket = c->socket;
    // The signals are cut before abort, which would otherwise emit disconnected and queue another
    // drop. The socket pointer is copied first because erase frees c.
    socket->disconnect(this);
    _clients.erase(at);
    socket->abort();
    socket->deleteLater();
    emit clients_changed(client_count());
}

// Returns true once a message was consumed, even one that only produced an error, and false when
// the socket has no more bytes. A partial message stays in the framer for the next call.
bool RemoteServer::take_message(Client& c) {
    while (!c.framer.has_message()) {
        if (c.socket->bytesAvailable() <= 0) return false;
        const QByteArray bytes = c.socket->read(READ_CHUNK);
        c.framer.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    const scpi::InputMessage m = c.framer.next();
    if (m.too_long) {
        c.state.error(scpi::Error::too_much_data, "a message is limited to 1 MiB of text and 16 MiB of block data");
        return true;
    }
    _interpreter.begin(c.state, m.text);
    return true;
}

void RemoteServer::send(Client& c, const std::string& out) {
    if (!out.empty()) c.socket->write(out.data(), static_cast<qint64>(out.size()));
}

void RemoteServer::pump(Client& c) {
    QElapsedTimer slice;
    slice.start();
    QTcpSocket* socket = c.socket;
    while (true) {
        // Unfinished work comes before new input, which keeps a client's commands in order and
        // stops begin from replacing a message that still runs.
        if (c.state.busy()) {
            std::string out;
            const bool ended = _interpreter.resume(c.state, out);
            send(c, out);
            if (!ended) {
                _waits.start();
                return;
            }
        }
        // A client that does not read its answers waits for them to go.
        if (socket->bytesToWrite() > MAX_UNSENT) return;
        if (!take_message(c)) return;
        // The clock is read after a message was taken, so that message is begun but not yet run,
        // and the queued pump resumes it. The slice is only checked between messages and never
        // cuts one short.
        if (slice.elapsed() >= SLICE_MS) {
            // The rest on a later turn of the event loop; the client may be gone by then.
            if (!c.scheduled) {
                c.scheduled = true;
                QTimer::singleShot(0, this, [this, socket] {
                    if (Client* again = find(socket)) {
                        again->scheduled = false;
                        pump(*again);
                    }
                });
            }
            return;
        }
    }
}

void RemoteServer::check_waits() {
    bool waiting = false;
    // A pump may drop a client: walk the sockets, not the list.
    std::vector<QTcpSocket*> sockets;
    for (const auto& c : _clients)
        if (c->state.wait) sockets.push_back(c->socket);
    for (QTcpSocket* socket : sockets)
        if (Client* c = find(socket)) {
            pump(*c);
            // The client is looked up again because it may be gone, and its state is read again
            // because it may have run into another wait.
            if (Client* still = find(socket); still && still->state.wait) waiting = true;
        }
    if (!waiting) _waits.stop();
}

}  // namespace zn::app

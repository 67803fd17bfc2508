#pragma once
// Turns SIGINT and SIGTERM into a call on the event loop: the handler only
// writes the signal's number into a pipe, so whatever the program is doing
// (writing a file, talking to the sampler) finishes before it reacts. The
// previous handlers come back when the watch ends.

#include <QObject>

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace zn::gui {

class SignalWatch : public QObject {
    Q_OBJECT
public:
    explicit SignalWatch(std::function<void(int signo)> on_signal, QObject* parent = nullptr);
    ~SignalWatch() override;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    void _read();

    std::function<void(int)> _on_signal;
    int _fds[2] = {-1, -1};
    struct sigaction _old_int {
    }, _old_term{};
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace zn::gui

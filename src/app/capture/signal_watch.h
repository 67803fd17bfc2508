#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a call on the event loop: the handler only
// writes the signal's number into a pipe, so whatever the program is doing
// (writing a file, talking to the sampler) finishes before it reacts. The
// previous handlers come back when the watch ends.

#include <QObject>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace zn::app {

class SignalWatch : public QObject {
    Q_OBJECT
public:
    explicit SignalWatch(std::function<void(int signo)> on_signal, QObject* parent = nullptr);
    ~SignalWatch() override;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The signal that arrived while the event loop was not running (0 if
    // none), taken instead of being delivered to the callback. Safe from
    // another thread while the event loop does not run.
    int take_pending() const;

    static constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
    // "SIGINT", "SIGTERM", "SIGHUP".
    static std::string name(int signo);
    // What the capture says when a signal ends it.
    static std::string interrupted_text(int signo);
    // Ends the process by the signal itself, with its default action, as
    // command-line tools do once they have cleaned up (a shell loop around
    // them then stops too). Returns only for a signal not watched here.
    static void die_of(int signo);

private:
    void _read();

    std::function<void(int)> _on_signal;
    int _fds[2] = {-1, -1};
    struct sigaction _old[3]{};
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace zn::app

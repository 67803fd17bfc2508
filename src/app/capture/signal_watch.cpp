/*
 * Each watched signal travels from the handler through a non-blocking pipe to a socket notifier,
 * which hands its number to the callback on the event loop. The handler finds the pipe through one
 * process-wide descriptor, so the code relies on a single watch at a time. take_pending drains the
 * same pipe by hand, so a byte reaches either its caller or the callback.
 */
#include "app/capture/signal_watch.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace zn::app {

namespace {

// The write end of the one watch's pipe; only the handler reads it.
volatile std::sig_atomic_t g_write_fd = -1;

void on_signal(int signo) {
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    if (g_write_fd >= 0) [[maybe_unused]]
        const ssize_t n = ::write(g_write_fd, &byte, 1);
    errno = saved;
}

}  // namespace

SignalWatch::SignalWatch(std::function<void(int)> callback, QObject* parent)
    : QObject(parent), _on_signal(std::move(callback)) {
    // Non-blocking ends let the read loops stop at an empty pipe, and keep a full one from
    // blocking the handler.
    if (::pipe2(_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the signal pipe");
    g_write_fd = _fds[1];
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &action, &_old[i]);
    _notifier = new QSocketNotifier(_fds[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] { _read(); });
}

SignalWatch::~SignalWatch() {
    // Handlers go back before the pipe closes, so no late signal writes to a closed or reused
    // descriptor.
    for (std::size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &_old[i], nullptr);
    g_write_fd = -1;
    ::close(_fds[0]);
    ::close(_fds[1]);
}

std::string SignalWatch::name(int signo) {
    switch (signo) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(signo);
    }
}

std::string SignalWatch::interrupted_text(int signo) {
    return "interrupted by " + name(signo) + "; every file written is complete";
}

void SignalWatch::die_of(int signo) {
    if (std::find(std::begin(SIGNALS), std::end(SIGNALS), signo) == std::end(SIGNALS)) return;
    std::cout.flush();
    std::cerr.flush();
    // With the handler still installed, raise would only write another byte to the pipe.
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

int SignalWatch::take_pending() const {
    unsigned char byte = 0;
    // Waiting signals collapse into the last one: SIGINT, then SIGTERM, returns SIGTERM.
    int last = 0;
    while (::read(_fds[0], &byte, 1) == 1) last = byte;
    return last;
}

void SignalWatch::_read() {
    unsigned char byte = 0;
    while (::read(_fds[0], &byte, 1) == 1)
        if (_on_signal) _on_signal(byte);
}

}  // namespace zn::app

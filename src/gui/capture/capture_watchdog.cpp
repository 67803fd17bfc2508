#include "gui/capture/capture_watchdog.h"

#include "app/capture/capture_options.h"

#include <cstdlib>
#include <iostream>

namespace zn::gui {

namespace {

constexpr std::chrono::milliseconds POLL{20};

}  // namespace

// _thread is declared last, so every member the new thread reads is built before it starts.
CaptureWatchdog::CaptureWatchdog(std::optional<Clock::time_point> deadline, std::string timeout_text,
                                 const SignalWatch& watch)
    : _deadline(deadline), _timeout_text(std::move(timeout_text)), _signals(watch), _thread([this] { _watch(); }) {}

CaptureWatchdog::~CaptureWatchdog() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _changed.notify_all();
    _thread.join();
}

CaptureWatchdog::Hold::Hold(CaptureWatchdog& dog) : _dog(dog) {
    std::lock_guard lock(_dog._mutex);
    ++_dog._holds;
}

CaptureWatchdog::Hold::~Hold() {
    {
        std::lock_guard lock(_dog._mutex);
        --_dog._holds;
    }
    _dog._changed.notify_all();
}

void CaptureWatchdog::_watch() {
    int signo = 0;
    bool timed_out = false;
    std::unique_lock lock(_mutex);
    while (!_stop) {
        // take_pending() empties the pipe, so the number is kept here while a Hold delays the end.
        if (!signo) signo = _signals.take_pending();
        timed_out = timed_out || (_deadline && Clock::now() >= *_deadline);
        if ((signo || timed_out) && _holds == 0) _end(signo);
        _changed.wait_for(lock, POLL);
    }
}

void CaptureWatchdog::_end(int signo) const {
    if (signo) {
        std::cerr << "zentrel capture: " << SignalWatch::interrupted_text(signo) << std::endl;
        SignalWatch::die_of(signo);
    }
    std::cerr << "zentrel capture: timed out after " << _timeout_text << " (rendering the image)" << std::endl;
    std::_Exit(static_cast<int>(ExitCode::timed_out));
}

}  // namespace zn::gui

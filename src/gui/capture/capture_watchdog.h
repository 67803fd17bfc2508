#pragma once
// Ends a capture while it renders its image, when the event loop that
// normally notices the time limit and signals does not run: at the deadline
// it says so and exits with status 4; on SIGINT, SIGTERM or SIGHUP it says so
// and dies of that signal, as command-line tools do. A file being written is
// finished first (hold()). The sampler ends with this process (it is told by
// the system when its parent dies) and resets the instrument.

#include "app/capture/signal_watch.h"
#include "gui/app_names.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zn::gui {

class CaptureWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    // `timeout_text` is what the time limit's message says ("3 s").
    CaptureWatchdog(std::optional<Clock::time_point> deadline, std::string timeout_text, const SignalWatch& watch);
    ~CaptureWatchdog();
    CaptureWatchdog(const CaptureWatchdog&) = delete;
    CaptureWatchdog& operator=(const CaptureWatchdog&) = delete;

    // While one lives, the watchdog waits before ending the process.
    class Hold {
    public:
        explicit Hold(CaptureWatchdog& dog);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CaptureWatchdog& _dog;
    };

private:
    void _watch();
    [[noreturn]] void _end(int signo) const;

    std::optional<Clock::time_point> _deadline;
    std::string _timeout_text;
    const SignalWatch& _signals;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _stop = false;
    int _holds = 0;
    std::thread _thread;
};

}  // namespace zn::gui

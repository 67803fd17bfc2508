#pragma once
// Auto setup as a request to the sampler that nobody waits for: the sampler
// measures each channel's quantiles and clears the event; a timer on this
// thread looks every 50 ms, and once they are there fits the visible
// channels (and the trigger level) to them. Nothing changes when no answer
// comes within a second. The event loop runs on meanwhile.

#include <QTimer>

#include <functional>
#include <memory>

namespace zn::app {

class Session;

class AutoSetupRequest {
public:
    // Called once the request has ended: true when the plan was applied.
    using Done = std::function<void(bool applied)>;

    explicit AutoSetupRequest(Session& session) : _session(session) {}

    // Starts a request (a running one is replaced); false without a sampler.
    bool start(bool stack, Done done = nullptr);
    bool running() const { return _timer && _timer->isActive(); }
    // Ends a running request, applying nothing.
    void cancel();
    // At process end, after the event loop: the timer is left to the system.
    void leak_timer_at_exit();

private:
    void look();
    void finish(bool applied);

    Session& _session;
    std::unique_ptr<QTimer> _timer;  // made with the first request, when an event loop exists
    bool _stack = false;
    int _looks = 0;
    Done _done;
};

}  // namespace zn::app

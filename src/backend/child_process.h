#pragma once
// A second process of this same executable, started with its own arguments,
// reaped and, if it outlives its welcome, killed.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zn::backend {

class ChildProcess {
public:
    ChildProcess() = default;
    // Runs /proc/self/exe with `args` (argv[1]...); standard output is shared.
    static ChildProcess spawn(const std::vector<std::string>& args);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool exists() const { return _pid > 0; }
    // Polls without blocking; reaps the process once it has ended.
    bool running();
    // Waits up to `timeout` for the end; true once it has ended.
    bool wait_for(std::chrono::milliseconds timeout);
    // Ends the process at once and reaps it.
    void kill();
    pid_t pid() const { return _pid; }

private:
    explicit ChildProcess(pid_t pid) : _pid(pid) {}
    pid_t _pid = -1;
    bool _ended = false;
};

}  // namespace zn::backend

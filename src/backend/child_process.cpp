/*
 * Starts this same executable again as a child and owns its process id until the child has been
 * reaped. spawn hands the id to a move-only object, running polls it, wait_for repeats that poll
 * against a deadline, and kill, which the destructor and move assignment also use, ends a child
 * that still runs. The _ended flag keeps a reaped id from being waited on or signalled again,
 * since the system may give it to another process.
 */
#include "backend/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace zn::backend {

ChildProcess ChildProcess::spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all{"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must not grow or go away until
    // posix_spawn has returned.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // No shell is involved: every argument reaches the child exactly as given.
    const int err = ::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
    if (err != 0) throw std::runtime_error(std::string("cannot start sampler process: ") + std::strerror(err));
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : _pid(std::exchange(other._pid, -1)), _ended(std::exchange(other._ended, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The old child goes first; once _pid is overwritten nothing could reap it.
        kill();
        _pid = std::exchange(other._pid, -1);
        _ended = std::exchange(other._ended, false);
    }
    return *this;
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::running() {
    if (_pid <= 0 || _ended) return false;
    int status = 0;
    const pid_t r = ::waitpid(_pid, &status, WNOHANG);
    // ECHILD means there is no child left to wait for, which counts as ended.
    if (r == _pid || (r < 0 && errno == ECHILD)) _ended = true;
    return !_ended;
}

bool ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::kill() {
    if (running()) {
        ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _ended = true;
    }
}

}  // namespace zn::backend

#pragma once
// Standard output kept for what a command-line run reports (file names,
// result lines): log lines of this process and of the sampler (which
// inherits it) go to /dev/null; the report goes to a copy of the original
// descriptor.

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace zn::gui {

class ReservedStdout {
public:
    ReservedStdout() {
        _fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~ReservedStdout() {
        if (_fd >= 0) ::close(_fd);
    }
    ReservedStdout(const ReservedStdout&) = delete;
    ReservedStdout& operator=(const ReservedStdout&) = delete;
    void write_line(const std::string& name) const {
        if (_fd < 0) return;
        const std::string line = name + "\n";
        [[maybe_unused]] const ssize_t n = ::write(_fd, line.data(), line.size());
    }

private:
    int _fd = -1;
};

}  // namespace zn::gui

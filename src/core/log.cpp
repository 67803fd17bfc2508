#include "core/log.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace zn {

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void log_line(std::string_view line) {
    std::string s(line);
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

void log_raw(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void log_error(std::string_view line) {
    std::string s(line);
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zn

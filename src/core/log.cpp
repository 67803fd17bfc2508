/*
 * Sends text to the standard streams or, while a LogCapture lives, into its buffers. Captures form
 * a stack linked through _previous, and one mutex guards both the stack's top and the buffers'
 * text.
 */
#include "core/log.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

namespace zn {

namespace {

std::mutex g_capture_mutex;
LogCapture* g_capture = nullptr;

}  // namespace

LogCapture::LogCapture() {
    std::lock_guard lock(g_capture_mutex);
    // The link back lets the destructor restore the outer capture, so captures must end in the
    // reverse order of their creation.
    _previous = g_capture;
    g_capture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(g_capture_mutex);
    g_capture = _previous;
}

std::string LogCapture::take() {
    std::lock_guard lock(g_capture_mutex);
    std::string out;
    out.swap(_text);
    return out;
}

std::string LogCapture::take_errors() {
    std::lock_guard lock(g_capture_mutex);
    std::string out;
    out.swap(_errors);
    return out;
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void log_line(std::string_view line) {
    // The line feed is joined on first so that line and ending leave in a single write.
    std::string s(line);
    s += '\n';
    log_raw(s);
}

void log_raw(std::string_view text) {
    {
        std::lock_guard lock(g_capture_mutex);
        if (g_capture) {
            g_capture->_text += text;
            return;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void log_error(std::string_view line) {
    std::string s(line);
    s += '\n';
    {
        std::lock_guard lock(g_capture_mutex);
        if (g_capture) {
            g_capture->_errors += s;
            return;
        }
    }
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zn

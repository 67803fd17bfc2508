#pragma once
// Log lines go to standard output, one write each, flushed at once: the GUI
// and the sampler share the terminal and their lines must not interleave.

#include <string>
#include <string_view>

namespace zn {

// A closed standard output (the program piped into a pager that quit) must not
// end the program: writes then fail quietly instead of raising SIGPIPE.
void ignore_broken_pipes();

void log_line(std::string_view line);
void log_error(std::string_view line);  // standard error
// Writes the text as it is (no line feed added).
void log_raw(std::string_view text);

// While one lives, what log_line and log_raw write (from any thread) is kept
// here instead of going to standard output, and what log_error writes
// instead of going to standard error; tests read them with take() and
// take_errors(). The newest capture gets the lines; the one before gets them
// again once it ends.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // What was logged since the capture began or since the last take.
    std::string take();
    // Likewise the error lines.
    std::string take_errors();

private:
    friend void log_raw(std::string_view);
    friend void log_error(std::string_view);
    LogCapture* _previous;
    std::string _text, _errors;
};

}  // namespace zn

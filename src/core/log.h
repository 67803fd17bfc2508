#pragma once
// Log lines go to standard output, one write each, flushed at once: the GUI
// and the sampler share the terminal and their lines must not interleave.

#include <string_view>

namespace zn {

// A closed standard output (the program piped into a pager that quit) must not
// end the program: writes then fail quietly instead of raising SIGPIPE.
void ignore_broken_pipes();

void log_line(std::string_view line);
void log_error(std::string_view line);  // standard error
// Writes the text as it is (no line feed added).
void log_raw(std::string_view text);

}  // namespace zn

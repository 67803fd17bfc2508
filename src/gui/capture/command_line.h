#pragma once
// What the program does with its arguments: none opens the window; --help,
// --version and `capture` are answered here, without any window.

#include <optional>

namespace zn::gui {

// The exit status when the arguments asked for something other than the
// window; nullopt to open the window.
std::optional<int> command_line_entry(int argc, char** argv);

}  // namespace zn::gui

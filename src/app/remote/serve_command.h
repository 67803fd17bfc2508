#pragma once
// `zentrel serve`: the remote-control server without any window. The
// session starts as the window's does; a timer takes the engine's data as
// the display would, so math channels and measurements stay current.

namespace zn::app {

// Returns the exit status (0 once a signal ended it cleanly).
int run_serve(int argc, char** argv);

}  // namespace zn::app

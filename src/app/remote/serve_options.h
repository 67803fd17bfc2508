#pragma once
// `zentrel serve`'s command line.

#include <optional>
#include <string>
#include <vector>

namespace zn::app {

struct ServeOptions {
    bool demo = false;
    std::optional<std::string> device;  // the instrument's serial port
    int port = 5025;                    // 0: any free port (said in the log)
    std::string listen = "127.0.0.1";
    bool listen_chosen = false;
    std::optional<std::string> settings;
    bool help = false, version = false;
};

// Throws OptionError saying what is wrong.
ServeOptions parse_serve_options(const std::vector<std::string>& args);
std::string serve_usage();

}  // namespace zn::app

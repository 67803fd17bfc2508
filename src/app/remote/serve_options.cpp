/*
 * Turns the arguments of the serve command into one ServeOptions record in a single pass from left
 * to right, and holds the help text. An option with a value consumes the next argument, and a
 * repeated one keeps its last value. Refusals leave as OptionError, so the caller gets either a
 * finished record or a message. Conflicts between options are looked at once the pass is over.
 */
#include "app/remote/serve_options.h"

#include "app/capture/capture_options.h"

#include <charconv>

namespace zn::app {

namespace {

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, so "80x",
// "+80" and "" are refused. A number too big for int sets ec, while 70000 parses and is stopped by
// the range test.
int port_number(const std::string& text) {
    int port = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        throw OptionError("--port: \"" + text + "\" is not a port number (0 to 65535)");
    return port;
}

}  // namespace

ServeOptions parse_serve_options(const std::vector<std::string>& args) {
    ServeOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so the loop does not read it again as an option. Whatever comes
        // next is taken, even text that starts with dashes.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw OptionError(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--device") {
            o.device = value();
        } else if (a == "--port") {
            o.port = port_number(value());
        } else if (a == "--listen") {
            o.listen = value();
            o.listen_chosen = true;
            if (o.listen.empty()) throw OptionError("--listen needs an address");
        } else if (a == "--settings") {
            o.settings = value();
        } else {
            throw OptionError("unknown option \"" + a + "\"");
        }
    }
    // Asking for help or the version wins over the conflict below, but not over an unknown option
    // or a bad value, which has thrown by now.
    if (o.help || o.version) return o;
    if (o.demo && o.device) throw OptionError("--demo and --device exclude each other");
    return o;
}

std::string serve_usage() {
    return "Usage: zentrel serve [--demo | --device PATH] [options]\n"
           "\n"
           "Runs the remote-control server without any window: SCPI commands over TCP,\n"
           "one line each (the VISA resource TCPIP::host::PORT::SOCKET). Ends on\n"
           "SIGINT or SIGTERM.\n"
           "\n"
           "  --demo             use the emulated 4-channel instrument\n"
           "  --device PATH      the instrument's serial port (default: the first\n"
           "                     instrument found)\n"
           "  --port N           the TCP port (default 5025; 0 takes a free one and\n"
           "                     says which)\n"
           "  --listen ADDRESS   the address to listen on (default 127.0.0.1, this\n"
           "                     machine only; 0.0.0.0 for every network, unprotected)\n"
           "  --settings FILE    a settings document to apply first\n"
           "  --help             show this text\n"
           "  --version          show the program's version\n";
}

}  // namespace zn::app

/*
 * Runs the remote-control server as a command-line program. run_serve parses the options, and
 * serve then reads the settings, finds the instrument, sets up the session, opens the listener and
 * stays in the Qt event loop until a signal ends it. A failure on the way is printed to standard
 * error and becomes the exit code, which tells a bad option from a missing instrument.
 */
#include "app/remote/serve_command.h"

#include "app/capture/capture_options.h"
#include "app/capture/signal_watch.h"
#include "app/device_scanner.h"
#include "app/remote/remote_server.h"
#include "app/remote/serve_options.h"
#include "app/remote/setup_transfer.h"
#include "app/session.h"
#include "app/settings_document.h"
#include "backend/zentrel.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>
#include <iostream>
#include <stdexcept>

namespace zn::app {

namespace {

constexpr const char* NAME = "zentrel serve: ";

// The instrument's port and channel count; throws std::runtime_error.
std::pair<std::optional<std::string>, int> find_instrument(const ServeOptions& o) {
    // An empty port stands for the emulated instrument; serve hands !port on to the initial
    // layout.
    if (o.demo) return {std::nullopt, 4};
    if (o.device) {
        std::string identity;
        try {
            identity = backend::probe_identity(backend::qt_serial_system(), *o.device);
        } catch (const std::exception& e) {
            throw std::runtime_error("no instrument on " + *o.device + ": " + e.what());
        }
        // A port that answers with some other identity fails here, while one that cannot be probed
        // has already failed above with the reason.
        if (!names_zentrel(identity)) throw std::runtime_error("no Zentrel instrument answers on " + *o.device);
        return {o.device, channel_count(identity)};
    }
    DeviceScanner scanner(backend::qt_serial_system(), [](const std::string& path) {
        return backend::probe_identity(backend::qt_serial_system(), path);
    });
    // Entries without a port are passed over, and the first one that has a port is taken.
    for (const DeviceEntry& e : scanner.ports())
        if (e.port) return {e.port, channel_count(e)};
    throw std::runtime_error("no instrument is attached (--demo serves the emulated one)");
}

// The document of --settings, read and checked before anything starts.
json settings_of(const ServeOptions& o) {
    // A null document means that no file was given; serve tests for it before loading.
    if (!o.settings) return json();
    try {
        json doc = read_settings_file(*o.settings, *o.settings);
        return doc;
    } catch (const std::exception& e) {
        throw OptionError(std::string("--settings: ") + e.what());
    }
}

int serve(const ServeOptions& o) {
    const json document = settings_of(o);
    const auto [port, channels] = find_instrument(o);
    Session& s = session();
    s.api = std::make_unique<backend::API>();
    try {
        s.open_instrument(channels, port);
    } catch (const std::exception& e) {
        std::cerr << NAME << "cannot start the sampler: " << e.what() << std::endl;
        return static_cast<int>(ExitCode::no_instrument);
    }
    s.apply_initial_layout(!port);
    s.sync.send_all();
    if (!document.is_null()) {
        // Loaded after the initial layout, so that the layout cannot overwrite what the file sets.
        if (const std::optional<std::string> why = load_setup_text(s, document.dump())) {
            std::cerr << NAME << "--settings: " << *why << std::endl;
            s.api->close();
            return static_cast<int>(ExitCode::bad_option);
        }
    }
    s.acquisition.set_running(true);
    // Sent a second time because the loaded setup and the running flag came after the first send.
    s.sync.send_all();
    s.remote.assign(RemoteSettings{true, o.port, o.listen});

    RemoteServer server(s);
    std::string error;
    // Opened only now, when the session is set up, so no client meets a half-started instrument.
    if (!server.listen(o.listen, o.port, error)) {
        std::cerr << NAME << error << std::endl;
        s.api->close();
        return static_cast<int>(ExitCode::bad_option);
    }
    // The display's part: the engine's new columns, math channels, holds.
    QTimer frames;
    // Runs every 50 ms, about 20 times a second.
    QObject::connect(&frames, &QTimer::timeout, [&s] {
        s.step_frame();
        if (s.api) s.acquisition.poll(*s.api);
    });
    frames.start(50);
    s.start_ticks();
    int code = 0;
    {
        // The inner block ends the watch as soon as the loop returns, before the shutdown below.
        // code is declared outside because the callback writes to it.
        const SignalWatch watch([&code](int signo) {
            log_line("Remote control: " + SignalWatch::name(signo) + " received, stopping");
            code = 0;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
    }
    // Ticks and clients stop before the api closes, so neither can reach a closed instrument.
    s.stop_ticks();
    server.close();
    s.api->close();
    return code;
}

}  // namespace

int run_serve(int argc, char** argv) {
    ServeOptions o;
    try {
        // Skips the program name and the subcommand: "zentrel serve --demo" passes on just
        // "--demo". argc must be at least 2.
        o = parse_serve_options(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const OptionError& e) {
        std::cerr << NAME << e.what() << "\nTry 'zentrel serve --help'." << std::endl;
        return static_cast<int>(ExitCode::bad_option);
    }
    if (o.help || o.version) {
        std::cout << (o.help ? serve_usage() : version_text()) << std::flush;
        return 0;
    }
    // Standard error is the log (the sampler's too): standard output stays clean.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // QCoreApplication keeps references to the count and the array, so both must outlive app. Only
    // the program name is passed, which keeps Qt from parsing the options of serve.
    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    QCoreApplication app(qargc, qargv);
    try {
        return serve(o);
    } catch (const OptionError& e) {
        // Caught ahead of the general case, so an unusable --settings file ends with bad_option,
        // while other exceptions end with no_instrument.
        std::cerr << NAME << e.what() << std::endl;
        return static_cast<int>(ExitCode::bad_option);
    } catch (const std::exception& e) {
        std::cerr << NAME << e.what() << std::endl;
        return static_cast<int>(ExitCode::no_instrument);
    }
}

}  // namespace zn::app

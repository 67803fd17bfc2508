#pragma once
// Runs remote clients' program messages against the session: the header
// tree of every command, their handlers, and the walk through one message
// that stops at a wait (*OPC?, *WAI) and goes on once it is over. Every
// client's commands go through here, one at a time, on the session's thread.

#include "app/remote/client_state.h"
#include "app/remote/scpi_request.h"
#include "core/scpi_tree.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zn::app {

class Session;

class ScpiInterpreter {
public:
    using Handler = std::function<void(Request&)>;

    explicit ScpiInterpreter(Session& s);

    // A command: its pattern (see CommandTree::add) and its set and query
    // handlers, either empty where that form does not exist.
    void add(std::string_view pattern, Handler set, Handler query);

    // Starts a message; the client's previous one must be over.
    void begin(ClientState& c, std::string message);
    // Runs the message on until it ends or waits. Once it ends its
    // response line (the queries' answers joined by ';'), if it has one,
    // is appended to `out`; returns whether it ended.
    bool resume(ClientState& c, std::string& out);
    // begin and resume at once: for tests and benchmarks.
    bool run(ClientState& c, std::string message, std::string& out);

    Session& session() { return _s; }

private:
    void execute(ClientState& c, const scpi::Command& command);
    void finish(ClientState& c, std::string& out);

    Session& _s;
    scpi::CommandTree _tree;
    std::vector<Handler> _handlers;
};

// The command groups, each in its own file.
void add_common_commands(ScpiInterpreter& in);
void add_acquisition_commands(ScpiInterpreter& in);
void add_channel_commands(ScpiInterpreter& in);
void add_timebase_commands(ScpiInterpreter& in);
void add_measurement_commands(ScpiInterpreter& in);
void add_waveform_commands(ScpiInterpreter& in);
void add_eye_commands(ScpiInterpreter& in);
void add_jitter_commands(ScpiInterpreter& in);

}  // namespace zn::app

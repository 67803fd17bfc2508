/*
 * Runs a client's message command by command against the session and gathers the answers into one
 * line. begin sets up the parser, resume pulls commands and hands each to execute, and finish
 * writes the line and clears the message. All progress lives in ClientState, so one interpreter
 * serves many clients and a waiting message can be picked up later.
 */
#include "app/remote/scpi_interpreter.h"

#include "app/session.h"

#include <exception>

namespace zn::app {

ScpiInterpreter::ScpiInterpreter(Session& s) : _s(s) {
    add_common_commands(*this);
    add_acquisition_commands(*this);
    add_channel_commands(*this);
    add_timebase_commands(*this);
    add_measurement_commands(*this);
    add_waveform_commands(*this);
    add_eye_commands(*this);
    add_jitter_commands(*this);
}

void ScpiInterpreter::add(std::string_view pattern, Handler set, Handler query) {
    const auto id = [this](Handler h) {
        // Ids are indexes into _handlers, so entries may only be appended. A form that does not
        // exist gets NONE and takes no slot.
        if (!h) return scpi::CommandTree::NONE;
        _handlers.push_back(std::move(h));
        return static_cast<int>(_handlers.size() - 1);
    };
    const int set_id = id(std::move(set));
    const int query_id = id(std::move(query));
    _tree.add(pattern, set_id, query_id);
}

void ScpiInterpreter::begin(ClientState& c, std::string message) {
    c.text = std::make_unique<std::string>(std::move(message));
    c.parser.emplace(*c.text);
    c.responses.clear();
}

bool ScpiInterpreter::resume(ClientState& c, std::string& out) {
    while (c.parser) {
        // Checked before each command, so a handler that sets a wait holds back the rest of its
        // message. An interrupted wait queues an error, and the message then goes on.
        if (c.wait) {
            const PendingWait::Status status = c.wait->status();
            if (status == PendingWait::Status::waiting) return false;
            if (status == PendingWait::Status::interrupted)
                c.error(scpi::Error::query_interrupted, c.wait->interrupted_why);
            if (c.wait->response) c.responses.push_back(*c.wait->response);
            c.wait.reset();
        }
        scpi::ParseError error;
        const std::optional<scpi::Command> command = c.parser->next(error);
        if (!command) {
            // No command means the end or a parse error. Either way the message is over, and
            // answers gathered before the error are still sent.
            if (error.error != scpi::Error::none) c.error(error.error, error.detail);
            finish(c, out);
            return true;
        }
        execute(c, *command);
    }
    return true;
}

bool ScpiInterpreter::run(ClientState& c, std::string message, std::string& out) {
    begin(c, std::move(message));
    return resume(c, out);
}

void ScpiInterpreter::execute(ClientState& c, const scpi::Command& command) {
    scpi::CommandTree::Match m = _tree.find(command);
    if (m.error != scpi::Error::none) {
        c.error(m.error, m.detail);
        return;
    }
    Request r(_s, c, command, std::move(m.suffixes));
    try {
        _handlers[static_cast<std::size_t>(m.id)](r);
    } catch (const std::exception& e) {
        // The exception becomes an error in the client's queue, so the message's next command
        // still runs.
        c.error(scpi::Error::execution, e.what());
    }
}

void ScpiInterpreter::finish(ClientState& c, std::string& out) {
    if (!c.responses.empty()) {
        // Answers 1 and 2 go out as "1;2" and a newline; without answers nothing is added, not
        // even the newline.
        for (std::size_t k = 0; k < c.responses.size(); ++k) {
            if (k) out += ';';
            out += c.responses[k];
        }
        out += '\n';
    }
    c.responses.clear();
    c.parser.reset();
    c.text.reset();
    if (c.opc_armed) {
        c.esr |= 1;  // operation complete
        c.opc_armed = false;
    }
}

}  // namespace zn::app

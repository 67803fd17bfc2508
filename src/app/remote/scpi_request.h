#pragma once
// One command as its handler sees it: the session it acts on, the client
// that sent it, its suffixes and parameters, with readers that put the
// right error in the client's queue when a parameter is wrong.

#include "app/remote/client_state.h"
#include "core/scpi_values.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zn::app {

class Session;

// A numeric parameter's range and default; MINimum and MAXimum need a range.
struct NumberRange {
    std::optional<double> min, max;
    std::optional<double> fallback;
};

class Request {
public:
    Request(Session& session, ClientState& client, const scpi::Command& command, std::vector<long> suffixes)
        : s(session), client(client), command(command), _suffixes(std::move(suffixes)) {}

    Session& s;
    ClientState& client;
    const scpi::Command& command;

    // The n-th numeric suffix of the header (1 when none was written).
    long suffix(std::size_t n = 0) const { return n < _suffixes.size() ? _suffixes[n] : 1; }

    void respond(std::string text) { client.responses.push_back(std::move(text)); }
    void fail(scpi::Error e, const std::string& detail = {}) { client.error(e, detail); }

    // Exactly `min` to `max` parameters, else -109 or -108.
    bool params(std::size_t min, std::size_t max);
    const scpi::Param& param(std::size_t n) const { return command.params[n]; }

    // The parameter as a number in `unit`, inside the range (-222 outside
    // it, nothing changed).
    std::optional<double> number(std::size_t n, std::string_view unit, const NumberRange& range, std::string_view what);
    std::optional<bool> boolean(std::size_t n);
    // The index of the keyword the parameter names ("VECTor", "DENSity").
    std::optional<std::size_t> choice(std::size_t n, std::initializer_list<std::string_view> keywords);
    // A string parameter, or a block (either kind carries text).
    const std::string* text(std::size_t n);
    // The instrument channel of suffix `n` (0-based), -114 when there is none.
    std::optional<int> instrument_channel(std::size_t n = 0);
    // "CHANnel2", "MATH1", "REF3" as a parameter: a channel index, checked
    // to exist (math and reference channels share the letters A, B, ...).
    std::optional<int> source(std::size_t n);

private:
    std::vector<long> _suffixes;
};

// "CHAN1", "MATH2", "REF1" for a channel index.
std::string source_name(const Session& s, int index);

}  // namespace zn::app

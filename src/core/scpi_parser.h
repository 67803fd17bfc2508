#pragma once
// One SCPI program message read into its commands: headers with their
// numeric suffixes, the query mark, and the parameters (numbers and
// character data as written, strings unquoted, blocks as their bytes). A
// command after ';' continues the previous command's branch unless it starts
// at the root with ':' or is a common command ("*CLS").

#include "core/scpi_errors.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zn::scpi {

struct Mnemonic {
    std::string name;            // as written, without its suffix
    std::optional<long> suffix;  // trailing digits, if any
};

// "CHAN12" -> {"CHAN", 12}; the suffix saturates rather than wraps.
Mnemonic split_mnemonic(std::string_view word);

enum class ParamKind { text, string, block };

struct Param {
    ParamKind kind = ParamKind::text;
    std::string value;  // text: as written, trimmed; string: unquoted; block: its bytes
};

struct Command {
    bool common = false;  // "*IDN?": `path` holds one mnemonic without the star
    std::vector<Mnemonic> path;
    bool query = false;
    std::vector<Param> params;
    // The header as written, for error texts.
    std::string header;
};

struct ParseError {
    Error error = Error::none;
    std::string detail;
};

class MessageParser {
public:
    explicit MessageParser(std::string_view message) : _text(message) {}

    // The next command, or nothing at the end of the message or on an error
    // (then `error` says which; the rest of the message is not read).
    std::optional<Command> next(ParseError& error);

private:
    bool header(Command& c, ParseError& error);
    bool params(Command& c, ParseError& error);
    bool param(Param& p, ParseError& error);
    bool block(Param& p, ParseError& error);
    bool quoted(Param& p, ParseError& error);
    void skip_space();
    bool at_end() const { return _at >= _text.size(); }
    char peek() const { return _text[_at]; }

    std::string_view _text;
    std::size_t _at = 0;
    bool _started = false;
    // The branch the next relative header continues.
    std::vector<Mnemonic> _branch;
};

}  // namespace zn::scpi

/*
 * Walks one message with a single cursor, _at, that only moves forward. next() checks the
 * separator, then header() reads the words up to the query mark and params() reads the
 * comma-separated values through param(), which hands quoted strings and blocks to their own
 * readers. The cursor, the _started flag and _branch, the path prefix for relative headers, carry
 * over from one command to the next. The text is only viewed, so it must outlive the parser.
 */
#include "core/scpi_parser.h"

#include <cctype>
#include <limits>

namespace zn::scpi {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Scans back from the end, so digits inside the word stay in the name: "A1B2" gives "A1B" and 2.
Mnemonic split_mnemonic(std::string_view word) {
    std::size_t end = word.size();
    while (end > 0 && is_digit(word[end - 1])) --end;
    Mnemonic m{std::string(word.substr(0, end)), std::nullopt};
    if (end < word.size()) {
        long value = 0;
        // The test comes before the multiplication, so the sum cannot overflow; once at the
        // maximum, the value stays there for all further digits.
        for (char c : word.substr(end))
            value = value > std::numeric_limits<long>::max() / 10 - 1 ? std::numeric_limits<long>::max()
                                                                      : value * 10 + (c - '0');
        m.suffix = value;
    }
    return m;
}

void MessageParser::skip_space() {
    while (!at_end() && is_space(peek())) ++_at;
}

// Leaves `error` untouched at the end of the message, so the caller must pass one that still holds
// none to tell the end from a failure.
std::optional<Command> MessageParser::next(ParseError& error) {
    skip_space();
    if (_started) {
        if (at_end()) return std::nullopt;
        if (peek() != ';') {
            error = {Error::syntax, "expected ';' before \"" + std::string(_text.substr(_at, 20)) + "\""};
            return std::nullopt;
        }
        ++_at;
        skip_space();
    }
    if (at_end()) {
        // A message may end with ';'; an empty message holds no command.
        return std::nullopt;
    }
    _started = true;
    Command c;
    if (!header(c, error) || !params(c, error)) return std::nullopt;
    return c;
}

bool MessageParser::header(Command& c, ParseError& error) {
    const std::size_t start = _at;
    bool rooted = false;
    if (peek() == '*') {
        c.common = true;
        ++_at;
    } else if (peek() == ':') {
        rooted = true;
        ++_at;
    }
    std::vector<Mnemonic> path;
    while (true) {
        const std::size_t word = _at;
        if (at_end() || !is_alpha(peek())) {
            // At the end of the text no byte is read and 'A' is tested instead, which keeps the
            // plain command error.
            error = {Error::command, "a header word must start with a letter"};
            // Bytes no SCPI text holds: control characters and anything beyond ASCII.
            const auto byte = at_end() ? 'A' : static_cast<unsigned char>(peek());
            if (byte < 0x20 || byte >= 0x7F) error = {Error::invalid_character, "a byte that no command holds"};
            return false;
        }
        while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) ++_at;
        path.push_back(split_mnemonic(_text.substr(word, _at - word)));
        // A common header is one word: "*IDN:X" stops at the colon and fails the separator test
        // below.
        if (c.common || at_end() || peek() != ':') break;
        ++_at;
    }
    if (!at_end() && peek() == '?') {
        c.query = true;
        ++_at;
    }
    c.header = std::string(_text.substr(start, _at - start));
    if (!at_end() && !is_space(peek()) && peek() != ';') {
        error = {Error::header_separator, "unexpected \"" + std::string(1, peek()) + "\" after " + c.header};
        return false;
    }
    if (c.common) {
        c.path = std::move(path);
        return true;  // the branch stays where it was
    }
    // All but the last word becomes the branch: after "CHAN1:SCAL 1", the relative "OFFS 2"
    // becomes CHAN1:OFFS and the branch is CHAN1 again. The copy has to precede the move of
    // `path`, which holds at least one word here.
    if (!rooted) path.insert(path.begin(), _branch.begin(), _branch.end());
    _branch.assign(path.begin(), path.end() - 1);
    c.path = std::move(path);
    return true;
}

bool MessageParser::params(Command& c, ParseError& error) {
    skip_space();
    if (at_end() || peek() == ';') return true;
    while (true) {
        Param p;
        if (!param(p, error)) return false;
        c.params.push_back(std::move(p));
        skip_space();
        if (at_end() || peek() == ';') return true;
        if (peek() != ',') {
            error = {Error::invalid_separator, "expected ',' between parameters"};
            return false;
        }
        ++_at;
        skip_space();
        if (at_end() || peek() == ';' || peek() == ',') {
            error = {Error::missing_parameter, "a parameter is empty"};
            return false;
        }
    }
}

bool MessageParser::param(Param& p, ParseError& error) {
    if (peek() == '"' || peek() == '\'') return quoted(p, error);
    // Only a digit after '#' opens a block; "#H1F" is read as plain text.
    if (peek() == '#' && _at + 1 < _text.size() && is_digit(_text[_at + 1])) return block(p, error);
    const std::size_t start = _at;
    int depth = 0;  // an expression "(...)" may hold commas
    // With "(1,2),3" the comma at depth 1 is kept, giving "(1,2)" and "3".
    while (!at_end() && (depth > 0 || (peek() != ',' && peek() != ';'))) {
        if (peek() == '(') ++depth;
        if (peek() == ')' && depth > 0) --depth;
        if (peek() == '"' || peek() == '\'') {
            error = {Error::string_data, "a quote inside an unquoted parameter"};
            return false;
        }
        ++_at;
    }
    std::size_t end = _at;
    while (end > start && is_space(_text[end - 1])) --end;
    p.kind = ParamKind::text;
    p.value = std::string(_text.substr(start, end - start));
    return true;
}

bool MessageParser::quoted(Param& p, ParseError& error) {
    const char quote = peek();
    ++_at;
    p.kind = ParamKind::string;
    while (true) {
        if (at_end()) {
            error = {Error::string_data, "a string without its closing quote"};
            return false;
        }
        const char c = peek();
        ++_at;
        if (c != quote) {
            p.value += c;
            continue;
        }
        if (!at_end() && peek() == quote) {  // a doubled quote is one quote
            p.value += c;
            ++_at;
            continue;
        }
        return true;
    }
}

bool MessageParser::block(Param& p, ParseError& error) {
    p.kind = ParamKind::block;
    // "#15hello" has one length digit, 5, and then five bytes. param() has already checked that
    // the digit after '#' exists, so skipping two characters stays inside the text.
    const int digits = _text[_at + 1] - '0';
    _at += 2;
    if (digits == 0) {  // indefinite length: the rest of the message
        p.value = std::string(_text.substr(_at));
        _at = _text.size();
        return true;
    }
    if (_text.size() - _at < static_cast<std::size_t>(digits)) {
        error = {Error::block_data, "the block's length is cut short"};
        return false;
    }
    std::size_t length = 0;
    for (int k = 0; k < digits; ++k) {
        const char c = _text[_at++];
        if (!is_digit(c)) {
            error = {Error::block_data, "the block's length is not a number"};
            return false;
        }
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    // Subtracting keeps the test free of overflow, since _at is at most the size; nine digits
    // bound the length to 999999999.
    if (_text.size() - _at < length) {
        error = {Error::block_data, "the block holds fewer bytes than its length says"};
        return false;
    }
    // Taken by count, so newlines, quotes and ';' inside the bytes are data.
    p.value = std::string(_text.substr(_at, length));
    _at += length;
    return true;
}

}  // namespace zn::scpi

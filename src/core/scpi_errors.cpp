/*
 * Turns error numbers into the texts and status bits a remote client sees, and holds them until
 * they are read. An error is formatted when it is pushed, so the queue stores finished response
 * strings and popping only moves one out. event_bit stands apart from the queue: pushing sets no
 * status bit, which leaves that to the caller.
 */
#include "core/scpi_errors.h"

namespace zn::scpi {

std::string_view error_text(Error e) {
    switch (e) {
        case Error::none:
            return "No error";
        case Error::command:
            return "Command error";
        case Error::invalid_character:
            return "Invalid character";
        case Error::syntax:
            return "Syntax error";
        case Error::invalid_separator:
            return "Invalid separator";
        case Error::data_type:
            return "Data type error";
        case Error::parameter_not_allowed:
            return "Parameter not allowed";
        case Error::missing_parameter:
            return "Missing parameter";
        case Error::header_separator:
            return "Header separator error";
        case Error::program_mnemonic_too_long:
            return "Program mnemonic too long";
        case Error::undefined_header:
            return "Undefined header";
        case Error::header_suffix:
            return "Header suffix out of range";
        case Error::numeric_data:
            return "Numeric data error";
        case Error::invalid_suffix:
            return "Invalid suffix";
        case Error::character_data:
            return "Character data error";
        case Error::illegal_parameter:
            return "Illegal parameter value";
        case Error::string_data:
            return "String data error";
        case Error::block_data:
            return "Block data error";
        case Error::execution:
            return "Execution error";
        case Error::settings_conflict:
            return "Settings conflict";
        case Error::out_of_range:
            return "Data out of range";
        case Error::too_much_data:
            return "Too much data";
        case Error::queue_overflow:
            return "Queue overflow";
        case Error::query_interrupted:
            return "Query INTERRUPTED";
    }
    // Reached only by a value that is none of the enumerators, such as an int cast to Error.
    return "Unknown error";
}

int event_bit(Error e) {
    // The hundreds block alone decides, so a number without a text still gets its bit: -222 gives
    // 1 << 4 = 16, while 0 gives no bit.
    const int n = static_cast<int>(e);
    if (n <= -100 && n > -200) return 1 << 5;  // command error
    if (n <= -200 && n > -300) return 1 << 4;  // execution error
    if (n <= -300 && n > -400) return 1 << 3;  // device-dependent error
    if (n <= -400 && n > -500) return 1 << 2;  // query error
    return 0;
}

namespace {

// Quotes inside the text are doubled, as in any SCPI string.
std::string entry(Error e, std::string_view detail) {
    std::string text(error_text(e));
    if (!detail.empty()) {
        text += "; ";
        text += detail;
    }
    std::string out = std::to_string(static_cast<int>(e)) + ",\"";
    for (char c : text) {
        if (c == '"') out += '"';
        // A line break would split the entry over two lines of the response, so it becomes a
        // space.
        if (c == '\n' || c == '\r') c = ' ';
        out += c;
    }
    return out + '"';
}

}  // namespace

void ErrorQueue::push(Error e, std::string_view detail) {
    if (_entries.size() >= CAPACITY) return;  // the overflow entry is already last
    // The last slot is kept for the overflow mark: with 31 entries held, the 32nd error is
    // replaced by -350. Reading one entry brings the size back to 31, so the next error is again
    // stored as -350; two reads are needed before a real one fits.
    if (_entries.size() == CAPACITY - 1)
        _entries.push_back(entry(Error::queue_overflow, {}));
    else
        _entries.push_back(entry(e, detail));
}

std::string ErrorQueue::pop() {
    if (_entries.empty()) return "0,\"No error\"";
    std::string out = std::move(_entries.front());
    _entries.pop_front();
    return out;
}

}  // namespace zn::scpi

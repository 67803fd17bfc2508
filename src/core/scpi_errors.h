#pragma once
// The standard SCPI error numbers a remote client reads from its error queue,
// their texts, and the queue itself: errors never enter the response stream.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zn::scpi {

enum class Error {
    none = 0,
    command = -100,
    invalid_character = -101,
    syntax = -102,
    invalid_separator = -103,
    data_type = -104,
    parameter_not_allowed = -108,
    missing_parameter = -109,
    header_separator = -111,
    program_mnemonic_too_long = -112,
    undefined_header = -113,
    header_suffix = -114,
    numeric_data = -120,
    invalid_suffix = -131,
    character_data = -140,
    illegal_parameter = -224,
    string_data = -150,
    block_data = -160,
    execution = -200,
    settings_conflict = -221,
    out_of_range = -222,
    too_much_data = -223,
    queue_overflow = -350,
    query_interrupted = -410,
};

// "Data out of range" for -222.
std::string_view error_text(Error e);

// The ESR bit an error sets: command, execution, device-dependent or query error.
int event_bit(Error e);

// First in, first out, 32 deep. When full, the newest entry gives way to
// -350 "Queue overflow" and later errors are dropped until one is read.
class ErrorQueue {
public:
    static constexpr std::size_t CAPACITY = 32;

    void push(Error e, std::string_view detail = {});
    // `-222,"Data out of range; the scale is 1 mV to 10 kV"`, or `0,"No error"`.
    std::string pop();
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void clear() { _entries.clear(); }

private:
    std::deque<std::string> _entries;
};

}  // namespace zn::scpi

#pragma once
// Splits what a remote client sends into program messages: each ends at a
// newline outside quotes and outside definite-length blocks (whose bytes may
// hold newlines). A message whose text passes 1 MiB, or whose block passes
// 16 MiB, is dropped whole and said as too long, so a client cannot make the
// server hold more than that for it.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zn::scpi {

struct InputMessage {
    std::string text;       // without its newline (and a carriage return before it)
    bool too_long = false;  // dropped: `text` is empty
};

class InputFramer {
public:
    static constexpr std::size_t MAX_TEXT = 1u << 20;
    static constexpr std::size_t MAX_BLOCK = 16u << 20;

    // Takes the next bytes; complete messages queue up for next().
    void feed(std::string_view bytes);
    bool has_message() const { return !_done.empty(); }
    InputMessage next();
    // Bytes held of the message not yet complete.
    std::size_t pending() const { return _current.size(); }

private:
    enum class State { text, quoted, block_digits_count, block_length, block_bytes, indefinite };
    void take(char c);
    void finish();
    void overflow();

    State _state = State::text;
    char _quote = 0;
    int _digits_left = 0;
    std::size_t _block_left = 0;
    std::size_t _text_bytes = 0;
    bool _dropping = false;
    std::string _current;
    std::deque<InputMessage> _done;
};

}  // namespace zn::scpi

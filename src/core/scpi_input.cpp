#include "core/scpi_input.h"

namespace zn::scpi {

void InputFramer::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A block's payload is copied in one go: it is the bulk of large messages.
        if (_state == State::block_bytes) {
            const std::size_t n = std::min(_block_left, bytes.size() - i);
            if (!_dropping) _current.append(bytes.substr(i, n));
            _block_left -= n;
            i += n - 1;
            if (_block_left == 0) _state = State::text;
            continue;
        }
        take(bytes[i]);
    }
}

void InputFramer::take(char c) {
    switch (_state) {
        case State::text:
            if (c == '\n') return finish();
            if (c == '"' || c == '\'') {
                _quote = c;
                _state = State::quoted;
            } else if (c == '#') {
                _state = State::block_digits_count;
            }
            break;
        case State::quoted:
            if (c == '\n') return finish();  // an unterminated string ends with its message
            if (c == _quote) _state = State::text;
            break;
        case State::block_digits_count:
            if (c == '0') {
                _state = State::indefinite;
            } else if (c >= '1' && c <= '9') {
                _digits_left = c - '0';
                _block_left = 0;
                _state = State::block_length;
            } else {
                _state = State::text;  // "#H1F" and the like: not a block
                if (c == '\n') return finish();
            }
            break;
        case State::block_length:
            if (c >= '0' && c <= '9') {
                // Nine digits at most: the exact length always fits.
                _block_left = _block_left * 10 + static_cast<std::size_t>(c - '0');
                if (--_digits_left == 0) {
                    // Its bytes are still skipped, so the next message starts where it should.
                    if (_block_left > MAX_BLOCK) overflow();
                    if (!_dropping) _current += c;
                    _state = _block_left ? State::block_bytes : State::text;
                    return;
                }
            } else {
                _state = State::text;  // a malformed header: the parser says so
                if (c == '\n') return finish();
            }
            break;
        case State::indefinite:
            // Ends with the message: its data cannot hold a newline.
            if (c == '\n') return finish();
            break;
        case State::block_bytes:
            break;  // handled in feed
    }
    if (_dropping) return;
    if (++_text_bytes > MAX_TEXT) return overflow();
    _current += c;
}

void InputFramer::overflow() {
    _dropping = true;
    _current.clear();
    _current.shrink_to_fit();
}

void InputFramer::finish() {
    InputMessage m;
    m.too_long = _dropping;
    if (!_dropping) {
        if (!_current.empty() && _current.back() == '\r') _current.pop_back();
        m.text = std::move(_current);
    }
    _done.push_back(std::move(m));
    _current.clear();
    _state = State::text;
    _text_bytes = 0;
    _dropping = false;
}

InputMessage InputFramer::next() {
    InputMessage m = std::move(_done.front());
    _done.pop_front();
    return m;
}

}  // namespace zn::scpi

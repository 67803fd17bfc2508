#include "app/model/math_state.h"

namespace zn::app {

void MathState::handle_edit(const std::string& text) {
    const std::string normalised = expr::normalise(text);
    if (tree && normalised == prev) {
        error = false;
        error_text.clear();
        return;
    }
    try {
        tree = expr::parse(normalised);
    } catch (const expr::ParseError& e) {
        error = true;
        error_text = e.what();
        return;
    }
    error = false;
    error_text.clear();
    cache.clear();
    prev = normalised;
}

}  // namespace zn::app

/*
 * Turns edited formula text into a parsed tree, keeping the last good tree when the new text does
 * not parse.
 */
#include "gui/model/math_state.h"

namespace zn::gui {

void MathState::handle_edit(const std::string& text) {
    const std::string normalised = expr::normalise(text);
    // prev changes only on success, so retyping the last good formula clears an error and keeps
    // the cache.
    if (tree && normalised == prev) {
        error = false;
        return;
    }
    try {
        tree = expr::parse(normalised);
    } catch (const expr::ParseError&) {
        error = true;
        return;
    }
    error = false;
    cache.clear();
    prev = normalised;
}

}  // namespace zn::gui

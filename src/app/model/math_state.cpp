/*
 * Keeps a math expression's text, parsed tree and error state in step as it is edited.
 */
#include "app/model/math_state.h"

namespace zn::app {

void MathState::handle_edit(const std::string& edited) {
    text = edited;
    const std::string normalised = expr::normalise(edited);
    // prev is the last text that parsed, so retyping it after a typo clears the error and keeps
    // the cache.
    if (tree && normalised == prev) {
        error = false;
        error_text.clear();
    } else {
        try {
            // If this throws, tree, cache and prev keep their values.
            tree = expr::parse(normalised);
            error = false;
            error_text.clear();
            failure.clear();
            cache.clear();
            prev = normalised;
        } catch (const expr::ParseError& e) {
            error = true;
            error_text = e.what();
        }
    }
    if (on_change) on_change();
}

void MathState::fail(const std::string& why) {
    error = true;
    failure = why;
    if (on_change) on_change();
}

}  // namespace zn::app

#pragma once
// A math channel's expression: the last text that parsed, its tree, the
// running functions' states, and whether it is in error (then it is not
// evaluated and the channel keeps its last data).

#include "core/expression.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zn::app {

struct MathState {
    std::string prev;  // normalised text of `tree`
    std::string text;  // as it was last edited, by whichever client
    std::shared_ptr<const expr::Node> tree;
    std::map<int, expr::RunningState> cache;
    bool error = false;
    std::string error_text;  // why the last edit did not parse, if it did not
    std::string failure;     // why the last evaluation failed, if one did

    // The parsed text uses a running function ("Clear Memory" is shown).
    bool clear_shown() const { return expr::uses_running_functions(prev); }

    // The user finished editing `text`: the same text retries it, a new one
    // that parses replaces it (states restart), one that does not is an error
    // and everything else stays.
    void handle_edit(const std::string& edited);
    // "Clear Memory".
    void clear() { cache.clear(); }
    // An evaluation failed: the channel keeps its data and shows why.
    void fail(const std::string& why);

    // Told after every edit and failure (the row that shows the error);
    // one listener, set and cleared by it.
    std::function<void()> on_change;
};

}  // namespace zn::app

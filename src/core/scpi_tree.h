#pragma once
// The header tree of a SCPI instrument: which command a header names and the
// numeric suffixes written on the way ("CHAN2:SCAL?" -> the channel scale
// query, suffix 2). The tree holds numbers only; the caller keeps what each
// number does.

#include "core/scpi_parser.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zn::scpi {

class CommandTree {
public:
    static constexpr int NONE = -1;

    CommandTree();
    ~CommandTree();
    CommandTree(CommandTree&&) noexcept;
    CommandTree& operator=(CommandTree&&) noexcept;

    // Patterns read "CHANnel#:SCALe" ('#': a numeric suffix, 1 when none is
    // written), "SYSTem:ERRor[:NEXT]" (an optional word) or "*IDN". `set` and
    // `query` are the caller's numbers for the two forms, NONE where a form
    // does not exist.
    void add(std::string_view pattern, int set, int query);

    struct Match {
        Error error = Error::none;
        std::string detail;
        int id = NONE;
        std::vector<long> suffixes;  // one per '#' node, in order
    };
    Match find(const Command& c) const;

private:
    struct Node;
    void add_path(const std::vector<std::string>& words, int set, int query);
    std::unique_ptr<Node> _root, _common;
};

}  // namespace zn::scpi

/*
 * Stores command patterns as a tree of keywords and looks parsed headers up in it. add() expands
 * the optional parts into full paths and add_path() merges each into the nodes already there, so
 * the variants of a pattern end in nodes given the same numbers. find() then follows a Command
 * word by word, collecting suffixes, and reads the number for its set or query form. Common
 * commands live under a root of their own.
 */
#include "core/scpi_tree.h"

#include "core/scpi_values.h"

#include <stdexcept>

namespace zn::scpi {

struct CommandTree::Node {
    std::string keyword;  // "CHANnel"
    bool suffix = false;
    int set = NONE, query = NONE;
    std::vector<std::unique_ptr<Node>> children;

    // Takes the first match in the order of adding, by long or short form.
    Node* child(std::string_view word) const {
        for (const auto& c : children)
            if (keyword_matches(c->keyword, word)) return c.get();
        return nullptr;
    }
};

CommandTree::CommandTree() : _root(std::make_unique<Node>()), _common(std::make_unique<Node>()) {}
// Defined here because destroying a unique_ptr<Node> needs the complete Node, which the header
// only declares.
CommandTree::~CommandTree() = default;
CommandTree::CommandTree(CommandTree&&) noexcept = default;
CommandTree& CommandTree::operator=(CommandTree&&) noexcept = default;

namespace {

// "A:B[:C]:D" -> {"A:B:D", "A:B:C:D"}.
std::vector<std::string> expand(std::string_view pattern) {
    const std::size_t open = pattern.find('[');
    if (open == std::string_view::npos) return {std::string(pattern)};
    const std::size_t close = pattern.find(']', open);
    if (close == std::string_view::npos) throw std::logic_error("unbalanced [ in a command pattern");
    std::vector<std::string> out;
    const std::string head(pattern.substr(0, open));
    for (const std::string& tail : expand(pattern.substr(close + 1))) {
        out.push_back(head + tail);
        out.push_back(head + std::string(pattern.substr(open + 1, close - open - 1)) + tail);
    }
    return out;
}

std::vector<std::string> words(std::string_view path) {
    std::vector<std::string> out;
    // Dropping a leading colon lets "[:A]:B" work: its variants ":B" and ":A:B" begin with B and
    // A, not with an empty word.
    std::size_t start = path.starts_with(':') ? 1 : 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

void CommandTree::add(std::string_view pattern, int set, int query) {
    for (const std::string& variant : expand(pattern)) add_path(words(variant), set, query);
}

void CommandTree::add_path(const std::vector<std::string>& path, int set, int query) {
    Node* node = path.front().starts_with('*') ? _common.get() : _root.get();
    for (std::string word : path) {
        if (word.starts_with('*')) word.erase(0, 1);
        const bool suffix = word.ends_with('#');
        if (suffix) word.pop_back();
        Node* next = nullptr;
        // Compared as spelled, not by short form, so patterns must write a shared word identically
        // to share its node.
        for (const auto& c : node->children)
            if (c->keyword == word) next = c.get();
        // "MTESt:CATalog" and "MTESt#:MASK" share their first word, which
        // then takes a number.
        if (next) next->suffix = next->suffix || suffix;
        if (!next) {
            node->children.push_back(std::make_unique<Node>());
            next = node->children.back().get();
            next->keyword = word;
            next->suffix = suffix;
        }
        node = next;
    }
    // NONE leaves an earlier number in place, so two calls can add the set and the query form of
    // one header.
    if (set != NONE) node->set = set;
    if (query != NONE) node->query = query;
}

CommandTree::Match CommandTree::find(const Command& c) const {
    Match m;
    const Node* node = c.common ? _common.get() : _root.get();
    for (const Mnemonic& word : c.path) {
        const Node* next = node->child(word.name);
        if (!next) {
            m.error = Error::undefined_header;
            m.detail = "\"" + c.header.substr(0, 60) + "\" is not a command";
            return m;
        }
        if (word.suffix && !next->suffix) {
            m.error = Error::header_suffix;
            m.detail = next->keyword + " takes no number";
            return m;
        }
        // An unwritten suffix is stored as 1, which keeps the positions fixed for the caller:
        // under "CHANnel#:SCALe", "CHAN:SCAL" gives {1} and "CHAN2:SCAL" gives {2}.
        if (next->suffix) m.suffixes.push_back(word.suffix.value_or(1));
        node = next;
    }
    m.id = c.query ? node->query : node->set;
    // The path exists but lacks this form; a node that is only a prefix of longer commands has
    // neither.
    if (m.id == NONE) {
        m.error = Error::undefined_header;
        const bool other = (c.query ? node->set : node->query) != NONE;
        m.detail = "\"" + c.header.substr(0, 60) + "\" " +
            (other ? (c.query ? "has no query form" : "is a query only") : "is not a command");
    }
    return m;
}

}  // namespace zn::scpi

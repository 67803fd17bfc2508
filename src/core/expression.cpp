/*
 * Turns the text of a math expression into a tree and computes its value. normalise() has to run
 * first, since the lexer knows only lower-case names and "**". parse() then cuts the text into
 * tokens, builds nodes by recursive descent and limits their number. evaluate() walks the tree
 * from the leaves up, copying channel data as it goes, so the inputs stay unchanged. Node ids link
 * the tree to the running-function states, which the caller owns and passes in again for each
 * evaluation.
 */
#include "core/expression.h"

#include "core/numeric.h"
#include "core/utf8.h"

#include <locale.h>  // newlocale, strtod_l
#include <stdlib.h>
#include <wctype.h>  // towlower_l

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace zn::expr {

namespace {

// ---- tokens ---------------------------------------------------------------

enum class Tok { number, name, string, op, end };

// The parser compares operators by their text. A string token's text has lost its quotes, and
// number is set for number tokens only.
struct Token {
    Tok kind;
    std::string text;
    double number = 0;
};

// Capitals are left out, so text that has not been normalised, such as "CH1", ends in "unexpected
// character".
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* const PI_UTF8 = "\xcf\x80";  // π

class Lexer {
public:
    explicit Lexer(const std::string& s) : _s(s) {}

    std::vector<Token> tokens() {
        std::vector<Token> out;
        while (true) {
            skip_space();
            if (_i >= _s.size()) break;
            out.push_back(next());
        }
        // The parser relies on this last token: it does not consume it, so peeking needs no bounds
        // check.
        out.push_back({Tok::end, "", 0});
        return out;
    }

private:
    void skip_space() {
        while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\t' || _s[_i] == '\n' || _s[_i] == '\r')) ++_i;
    }

    Token next() {
        const char c = _s[_i];
        // A point starts a number only when a digit follows: ".5" is a number, while the point in
        // "a.b" is an operator.
        if (is_digit(c) || (c == '.' && _i + 1 < _s.size() && is_digit(_s[_i + 1]))) return number();
        if (is_name_start(c)) {
            const std::size_t start = _i;
            while (_i < _s.size() && is_name_char(_s[_i])) ++_i;
            return {Tok::name, _s.substr(start, _i - start), 0};
        }
        // The two bytes of this letter are not name characters, so it forms a token of its own and
        // cannot be part of a longer name.
        if (_s.compare(_i, 2, PI_UTF8) == 0) {
            _i += 2;
            return {Tok::name, PI_UTF8, 0};
        }
        if (c == '\'' || c == '"') return string(c);
        // These are tried before the single characters, or "**" would come out as two
        // multiplications and "==" as two keyword signs.
        static const char* const two[] = {"**", "//", "<<", ">>", "<=", ">=", "==", "!="};
        for (const char* op : two)
            if (_s.compare(_i, 2, op) == 0) {
                _i += 2;
                return {Tok::op, op, 0};
            }
        if (std::string("+-*/%@&|~<>()[],.=").find(c) != std::string::npos) {
            ++_i;
            return {Tok::op, std::string(1, c), 0};
        }
        throw ParseError("unexpected character");
    }

    Token number() {
        const std::size_t start = _i;
        while (_i < _s.size() && is_digit(_s[_i])) ++_i;
        if (_i < _s.size() && _s[_i] == '.') {
            ++_i;
            while (_i < _s.size() && is_digit(_s[_i])) ++_i;
        }
        // The exponent is read through j, and _i moves only once a digit is found: "1.5e-3" is
        // taken whole, while "1e" and "1e+" are refused.
        if (_i < _s.size() && _s[_i] == 'e') {
            std::size_t j = _i + 1;
            if (j < _s.size() && (_s[j] == '+' || _s[j] == '-')) ++j;
            if (j >= _s.size() || !is_digit(_s[j])) throw ParseError("malformed number");
            while (j < _s.size() && is_digit(_s[j])) ++j;
            _i = j;
        }
        // A letter directly after the digits is an error and not an implied product, so "2x" is
        // refused here.
        if (_i < _s.size() && is_name_char(_s[_i])) throw ParseError("malformed number");
        Token t{Tok::number, _s.substr(start, _i - start), 0};
        // Locale-independent: the program's locale may use a decimal comma.
        const auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.number);
        if (ec == std::errc::result_out_of_range) {
            // Beyond a double's range, from_chars gives no value: the C
            // conversion (in the C locale) rounds to infinity, zero or a
            // subnormal as the text says.
            static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
            t.number = strtod_l(t.text.c_str(), nullptr, c_locale);
        } else if (ec != std::errc() || end != t.text.data() + t.text.size()) {
            throw ParseError("malformed number");
        }
        return t;
    }

    Token string(char quote) {
        // There are no escapes: the text runs to the next quote of the same kind, and the other
        // kind may stand inside it.
        const std::size_t start = ++_i;
        while (_i < _s.size() && _s[_i] != quote) ++_i;
        if (_i >= _s.size()) throw ParseError("unterminated text");
        ++_i;
        return {Tok::string, _s.substr(start, _i - 1 - start), 0};
    }

    // Held by reference, so the string has to outlive the lexer.
    const std::string& _s;
    std::size_t _i = 0;
};

// ---- parser ---------------------------------------------------------------

using NodePtr = std::unique_ptr<Node>;

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : _t(std::move(tokens)) {}

    NodePtr parse() {
        NodePtr tree = expression();
        // Without this check "1 2" would be accepted as 1 and the rest silently dropped.
        if (peek().kind != Tok::end) throw ParseError("unexpected text after the expression");
        return tree;
    }

private:
    const Token& peek() const { return _t[_k]; }
    bool at_op(const char* op) const { return peek().kind == Tok::op && peek().text == op; }
    void expect(const char* op) {
        if (!at_op(op)) throw ParseError(std::string("expected ") + op);
        ++_k;
    }

    // Ids count up from 0 in the order of creation, so parsing the same text again gives each
    // occurrence the same id and its running state still fits.
    NodePtr make(Node::Kind kind, std::string text = {}) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->text = std::move(text);
        n->id = _next_id++;
        return n;
    }
    NodePtr binary(std::string op, NodePtr left, NodePtr right) {
        NodePtr n = make(Node::Kind::binary, std::move(op));
        n->children.push_back(std::move(left));
        n->children.push_back(std::move(right));
        return n;
    }

    // Each level of nesting goes through here: deep input is refused, never a stack overflow.
    struct Depth {
        explicit Depth(int& d) : _d(d) {
            // A pair of parentheses costs two levels, one in expression() and one in factor().
            // With a limit of 64, 31 nested pairs around a number take 2 + 2 * 31 = 64 and pass;
            // one more pair is refused.
            if (++_d > MAX_DEPTH) throw ParseError("nested too deeply");
        }
        ~Depth() { --_d; }
        int& _d;
    };

    // Parses one precedence level: operands come from next, and each further operator wraps what
    // has been read so far as its left child. "8-4-2" thus becomes (8-4)-2 = 2. The loop does not
    // add to the depth count, however long the chain is.
    template <class Next>
    NodePtr left_assoc(std::initializer_list<const char*> ops, Next next) {
        NodePtr left = (this->*next)();
        while (true) {
            const char* found = nullptr;
            for (const char* op : ops)
                if (at_op(op)) found = op;
            if (!found) return left;
            ++_k;
            left = binary(found, std::move(left), (this->*next)());
        }
    }

    // Comparisons bind loosest. From here down to term() each method names the next tighter level
    // as its operand parser, so in "1+2*3" the sum receives 2*3 as its right operand.
    NodePtr expression() {
        Depth d(_depth);
        return left_assoc({"<", ">", "<=", ">=", "==", "!="}, &Parser::bit_or);
    }
    NodePtr bit_or() { return left_assoc({"|"}, &Parser::bit_and); }
    NodePtr bit_and() { return left_assoc({"&"}, &Parser::shift); }
    NodePtr shift() { return left_assoc({"<<", ">>"}, &Parser::arith); }
    NodePtr arith() { return left_assoc({"+", "-"}, &Parser::term); }
    NodePtr term() { return left_assoc({"*", "/", "//", "%", "@"}, &Parser::factor); }

    NodePtr factor() {
        Depth d(_depth);
        if (at_op("-")) {
            ++_k;
            // The operand is a whole factor including any power, so "-2**2" is -(2**2) = -4.
            NodePtr n = make(Node::Kind::negate, "-");
            n->children.push_back(factor());
            return n;
        }
        if (at_op("+") || at_op("~")) {
            const std::string op = peek().text;
            ++_k;
            // The operand is still parsed, so malformed text after the sign is a ParseError, while
            // a well-formed one is refused by evaluation with its own message.
            NodePtr n = make(Node::Kind::unsupported, "unary operation " + op);
            n->children.push_back(factor());
            return n;
        }
        return power();
    }

    // The exponent is a factor: right-associative, and it may carry a minus.
    NodePtr power() {
        NodePtr base = postfix();
        if (!at_op("**")) return base;
        ++_k;
        // Going back to factor() makes "2**3**2" equal 2**(3**2) = 512 and "2**-1" equal 0.5. It
        // also counts each further power as a nesting level.
        return binary("**", std::move(base), factor());
    }

    // Each suffix wraps the node read so far, so a chain such as "f(1)[0].x" nests outwards with
    // the last suffix at the top.
    NodePtr postfix() {
        NodePtr n = atom();
        while (true) {
            if (at_op("(")) {
                n = call(std::move(n));
            } else if (at_op("[")) {
                ++_k;
                NodePtr sub = make(Node::Kind::unsupported, "subscript");
                sub->children.push_back(std::move(n));
                sub->children.push_back(expression());
                expect("]");
                n = std::move(sub);
            } else if (at_op(".")) {
                ++_k;
                if (peek().kind != Tok::name) throw ParseError("expected a name after '.'");
                ++_k;
                NodePtr attr = make(Node::Kind::unsupported, "attribute");
                attr->children.push_back(std::move(n));
                n = std::move(attr);
            } else {
                return n;
            }
        }
    }

    // Only a plain name can be called. For another callee the node keeps just the arguments, so
    // evaluation does not look inside the callee. A comma before the closing parenthesis is
    // accepted.
    NodePtr call(NodePtr callee) {
        Depth d(_depth);
        expect("(");
        NodePtr n = make(Node::Kind::call, callee->kind == Node::Kind::name ? callee->text : std::string());
        bool keyword = false;
        while (!at_op(")")) {
            // Looking one token ahead stays in range because the end token follows any name. "=="
            // is a token of its own, so "f(a==b)" does not count as a keyword argument.
            if (peek().kind == Tok::name && _t[_k + 1].kind == Tok::op && _t[_k + 1].text == "=") {
                _k += 2;  // a keyword argument: read, then refused when evaluated
                keyword = true;
            }
            n->children.push_back(expression());
            if (!at_op(",")) break;
            ++_k;
        }
        expect(")");
        if (callee->kind != Node::Kind::name) {
            n->kind = Node::Kind::unsupported;
            n->text = "function call";
        } else if (keyword) {
            n->kind = Node::Kind::unsupported;
            // Worded so that evaluation gives the same "Invalid function foo!" as for an unknown
            // function.
            n->text = "function " + n->text;
        }
        return n;
    }

    NodePtr atom() {
        const Token& t = peek();
        switch (t.kind) {
            case Tok::number: {
                ++_k;
                NodePtr n = make(Node::Kind::number);
                n->number = t.number;
                return n;
            }
            case Tok::name:
                ++_k;
                return make(Node::Kind::name, t.text);
            case Tok::string:
                ++_k;
                return make(Node::Kind::unsupported, "text");
            case Tok::op:
                if (t.text == "(") {
                    ++_k;
                    // Parentheses leave no node behind: they only shape the tree and do not count
                    // towards MAX_NODES.
                    NodePtr inner = expression();
                    expect(")");
                    return inner;
                }
                break;
            case Tok::end:
                break;
        }
        throw ParseError("expected a value");
    }

    std::vector<Token> _t;
    std::size_t _k = 0;
    int _depth = 0;
    int _next_id = 0;
};

// ---- evaluation -------------------------------------------------------------

bool same_axis(const std::vector<double>& a, const std::vector<double>& b) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= 1e-8 + 1e-5 * std::abs(b[i]))) return false;
    return true;
}

double apply(char op, double a, double b) {
    switch (op) {
        case '+':
            return a + b;
        case '-':
            return a - b;
        case '*':
            return a * b;
        case '/':
            return a / b;  // IEEE: division by zero gives an infinity or NaN
        // Power arrives here as '^'; binary_value() gets no other operators than the five that
        // eval() lets through.
        default:
            return std::pow(a, b);
    }
}

// Interpolated onto `at` (clamped at the series' own ends).
std::vector<double> onto(const std::vector<double>& at, const Series& s) {
    std::vector<double> out(at.size());
    interp_sorted(at, *s.times, s.values, out);
    return out;
}

// Applies f point by point. On matching axes the result shares a's time axis. Otherwise both
// series are interpolated onto the union of their times: {0, 2} and {1, 2} give {0, 1, 2}. The
// merge needs both axes in ascending order, and only exactly equal times are joined.
template <class F>
Series combine(const Series& a, const Series& b, F f) {
    if (same_axis(*a.times, *b.times)) {
        Series out{a.times, std::vector<double>(a.values.size())};
        for (std::size_t i = 0; i < out.values.size(); ++i) out.values[i] = f(a.values[i], b.values[i]);
        return out;
    }
    auto times = std::make_shared<std::vector<double>>();
    std::merge(a.times->begin(), a.times->end(), b.times->begin(), b.times->end(), std::back_inserter(*times));
    times->erase(std::unique(times->begin(), times->end()), times->end());
    const std::vector<double> va = onto(*times, a), vb = onto(*times, b);
    Series out{times, std::vector<double>(times->size())};
    for (std::size_t i = 0; i < times->size(); ++i) out.values[i] = f(va[i], vb[i]);
    return out;
}

// The two mixed cases are kept apart because order matters for "-", "/" and "**": "ch1-1" and
// "1-ch1" must put the number on different sides. In both, the result keeps the series' axis.
Value binary_value(char op, const Value& l, const Value& r) {
    auto f = [op](double a, double b) { return apply(op, a, b); };
    if (std::holds_alternative<double>(l) && std::holds_alternative<double>(r))
        return apply(op, std::get<double>(l), std::get<double>(r));
    if (std::holds_alternative<Series>(l) && std::holds_alternative<Series>(r))
        return combine(std::get<Series>(l), std::get<Series>(r), f);
    if (std::holds_alternative<Series>(l)) {
        Series out = std::get<Series>(l);
        const double b = std::get<double>(r);
        for (double& v : out.values) v = apply(op, v, b);
        return out;
    }
    Series out = std::get<Series>(r);
    const double a = std::get<double>(l);
    for (double& v : out.values) v = apply(op, a, v);
    return out;
}

using Unary = double (*)(double);

// "log" and "ln" are both the natural logarithm. Arguments outside a function's domain give NaN,
// as sqrt does for -1, and a NaN in a series means a missing value.
const std::map<std::string, Unary>& functions() {
    static const std::map<std::string, Unary> table = {
        {"sqrt", [](double x) { return std::sqrt(x); }},   {"sin", [](double x) { return std::sin(x); }},
        {"cos", [](double x) { return std::cos(x); }},     {"tan", [](double x) { return std::tan(x); }},
        {"exp", [](double x) { return std::exp(x); }},     {"log", [](double x) { return std::log(x); }},
        {"log10", [](double x) { return std::log10(x); }}, {"ln", [](double x) { return std::log(x); }},
        {"abs", [](double x) { return std::abs(x); }},
    };
    return table;
}

bool is_running(const std::string& name) { return name == "minhold" || name == "maxhold" || name == "average"; }

// Feeds one frame into the state of one occurrence and returns the updated result. A plain number
// passes through unchanged and leaves the state as it was.
Value running(const std::string& name, const Value& arg, RunningState& state, bool fresh) {
    if (std::holds_alternative<double>(arg)) return arg;
    const Series& s = std::get<Series>(arg);
    const std::size_t n = s.values.size();
    // A changed axis discards the history, since held values belong to sample positions. It also
    // keeps the state's vectors as long as the series, which the indexing below needs.
    if (fresh || !state.times || !same_axis(*state.times, *s.times)) {
        state.times = s.times;
        state.values = s.values;
        state.count.assign(n, 0.0);
        state.sum.assign(n, 0.0);
        // For the two holds the first frame is already the result. An average has only been zeroed
        // and goes on to count this frame.
        if (name != "average") return Series{state.times, state.values};
    }
    Series out{state.times, std::vector<double>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const double v = s.values[i];
        if (name == "average") {
            // Missing values are skipped for each point separately: 2, NaN, 4 over three frames
            // gives a sum of 6, a count of 2 and an average of 3.
            if (!std::isnan(v)) {
                state.count[i] += 1;
                state.sum[i] += v;
            }
            out.values[i] = state.count[i] > 0 ? state.sum[i] / state.count[i] : NAN;
        } else {
            double& held = state.values[i];
            // A point with nothing held takes the first real value, and a later NaN does not erase
            // it.
            if (std::isnan(held)) {
                held = v;
            } else if (!std::isnan(v)) {
                held = name == "maxhold" ? std::max(held, v) : std::min(held, v);
            }
            out.values[i] = held;
        }
    }
    return out;
}

class Evaluator {
public:
    Evaluator(const Inputs& in, std::map<int, RunningState>& states) : _in(in), _states(states) {}

    Value eval(const Node& n) {
        switch (n.kind) {
            case Node::Kind::number:
                return n.number;
            case Node::Kind::name:
                return name(n.text);
            case Node::Kind::negate: {
                Value v = eval(*n.children[0]);
                if (auto* d = std::get_if<double>(&v)) return -*d;
                for (double& x : std::get<Series>(v).values) x = -x;
                return v;
            }
            case Node::Kind::binary: {
                // Both sides are evaluated before the operator is checked, so a bad name inside
                // "foo//2" is reported ahead of the unsupported "//".
                const Value l = eval(*n.children[0]);
                const Value r = eval(*n.children[1]);
                static const std::string supported[] = {"+", "-", "*", "/", "**"};
                if (std::find(std::begin(supported), std::end(supported), n.text) == std::end(supported))
                    throw EvalError("Invalid binary operation " + n.text + "!");
                return binary_value(n.text == "**" ? '^' : n.text[0], l, r);
            }
            case Node::Kind::call:
                return call(n);
            case Node::Kind::unsupported:
                for (const auto& c : n.children) eval(*c);  // inner errors first, as for calls
                throw EvalError("Invalid " + n.text + "!");
        }
        throw EvalError("Invalid expression!");
    }

private:
    Value name(const std::string& s) {
        if (s.size() == 3 && s.compare(0, 2, "ch") == 0 && s[2] >= '1' && s[2] <= '8') {
            const std::size_t k = static_cast<std::size_t>(s[2] - '1');
            // "ch1" is index 0. A channel number beyond those supplied falls through to the error
            // below, like an unknown name.
            if (k < _in.channels.size()) return _in.channels[k];
        } else if (s == "pi" || s == PI_UTF8) {
            return std::numbers::pi;
        } else if (s == "t" && _in.axis) {
            // The axis serves as both times and values, so "t" is a ramp in ns.
            return Series{_in.axis, *_in.axis};
        }
        throw EvalError("Invalid variable reference!");
    }

    // Arguments are evaluated before the function is looked up. Known functions take exactly one,
    // so "sqrt(1,2)" gives the same error as an unknown name.
    Value call(const Node& n) {
        std::vector<Value> args;
        for (const auto& c : n.children) args.push_back(eval(*c));
        if (args.size() == 1) {
            const auto f = functions().find(n.text);
            if (f != functions().end()) {
                Value v = args[0];
                if (auto* d = std::get_if<double>(&v)) return f->second(*d);
                for (double& x : std::get<Series>(v).values) x = f->second(x);
                return v;
            }
            if (is_running(n.text)) {
                // This has to be asked before _states[n.id] is used, because that access creates
                // the entry.
                const bool fresh = _states.find(n.id) == _states.end();
                return running(n.text, args[0], _states[n.id], fresh);
            }
        }
        throw EvalError("Invalid function " + n.text + "!");
    }

    const Inputs& _in;
    std::map<int, RunningState>& _states;
};

// Lower case of any letter, not only ASCII ("Π" is "π"), whatever the
// program's locale.
char32_t to_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    static const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    // If the locale cannot be created, letters outside ASCII stay as they are.
    return utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c;
}

}  // namespace

// "4*CH1^2" becomes "4*ch1**2". Each "^" adds a character, and parse() applies its length limit to
// the longer result.
std::string normalise(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '^') {
            out += "**";
            ++i;
            continue;
        }
        char32_t code = 0;
        const std::size_t n = utf8_at(text, i, code);
        if (n == 0) {  // not UTF-8: kept as it is, for the parser to refuse
            out += text[i++];
            continue;
        }
        append_utf8(out, to_lower(code));
        i += n;
    }
    return out;
}

namespace {

// Recursion here follows the tree, which a long chain such as "1+1+1" makes deep without raising
// the parser's depth count. MAX_LENGTH is what bounds it.
std::size_t node_count(const Node& node) {
    std::size_t n = 1;
    for (const auto& child : node.children) n += node_count(*child);
    return n;
}

}  // namespace

std::unique_ptr<Node> parse(const std::string& normalised) {
    if (normalised.size() > MAX_LENGTH) throw ParseError("expression too long");
    std::unique_ptr<Node> tree = Parser(Lexer(normalised).tokens()).parse();
    // Operators, names and numbers each count: "4*ch1**2" has five nodes.
    if (const std::size_t n = node_count(*tree); n > MAX_NODES)
        throw ParseError("too many terms (" + std::to_string(n) + ", at most " + std::to_string(MAX_NODES) +
                         ") to draw at the display's rate");
    return tree;
}

// This is a plain text search, so the word alone is enough, even without a call.
bool uses_running_functions(const std::string& normalised) {
    for (const char* name : {"minhold", "maxhold", "average"})
        if (normalised.find(name) != std::string::npos) return true;
    return false;
}

// States have to stay with the expression they came from. Ids start at 0 in each tree, so another
// expression's call could pick up a leftover state with the same id.
Value evaluate(const Node& tree, const Inputs& inputs, std::map<int, RunningState>& states) {
    return Evaluator(inputs, states).eval(tree);
}

}  // namespace zn::expr

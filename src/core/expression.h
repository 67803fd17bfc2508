#pragma once
// Math channel expressions: "4*CH1^2 - sin(CH3)". Text is parsed into a tree
// (numbers, names, unary minus, + - * / and power, calls); constructs outside
// that grammar which still read as expressions (comparisons, "//", unary
// plus, subscripts, strings, keyword arguments ...) parse into nodes that
// evaluation refuses with an "Invalid ..." text. Evaluation works on numbers
// and series (times in ns, values); running functions (minhold, maxhold,
// average) keep one state per occurrence. Nothing typed can do more than
// arithmetic: the text is data, bounded in length and nesting.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace zn::expr {

inline constexpr std::size_t MAX_LENGTH = 10000;  // characters
inline constexpr int MAX_DEPTH = 64;              // nested parentheses, calls and operators
// Every node is a pass over the record each frame: this many keep one
// expression well inside a frame at the longest record (see bench_expression).
inline constexpr std::size_t MAX_NODES = 256;

// Text that is not an expression.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An expression that cannot be evaluated; what() is the message
// ("Invalid variable reference!", "Invalid function foo!", ...).
class EvalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Series {
    std::shared_ptr<const std::vector<double>> times;  // ns, shared between series on one axis
    std::vector<double> values;                        // NaN: missing
};
using Value = std::variant<double, Series>;

struct Node {
    enum class Kind { number, name, negate, binary, call, unsupported };
    Kind kind = Kind::number;
    double number = 0;
    std::string text;  // the name, the operator, the called name, or what is unsupported
    std::vector<std::unique_ptr<Node>> children;
    int id = 0;  // occurrence number, for running-function states
};

// Lower case, "^" as "**".
std::string normalise(const std::string& text);

// Parses normalised text. Throws ParseError.
std::unique_ptr<Node> parse(const std::string& normalised);

// Whether normalised text uses a running function (the "Clear Memory" button).
bool uses_running_functions(const std::string& normalised);

// The state of one running-function occurrence.
struct RunningState {
    std::shared_ptr<const std::vector<double>> times;
    std::vector<double> values;      // minhold, maxhold
    std::vector<double> count, sum;  // average
};

struct Inputs {
    std::vector<Series> channels;                     // instrument channels in index order
    std::shared_ptr<const std::vector<double>> axis;  // the current time axis (ns), for "t"
};

// Evaluates a tree; `states` holds the running functions' states by occurrence.
// Throws EvalError.
Value evaluate(const Node& tree, const Inputs& inputs, std::map<int, RunningState>& states);

}  // namespace zn::expr

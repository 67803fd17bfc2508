// What a user types as a math channel's expression: parsed, then evaluated
// on two short channels on different axes, with running functions.
#include "core/expression.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

// The raw bytes go through normalise before parse sees them, and a ParseError is an accepted end
// for the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = zn::expr::normalise(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<zn::expr::Node> tree;
    try {
        tree = zn::expr::parse(text);
    } catch (const zn::expr::ParseError&) {
        return 0;
    }
    using zn::expr::Series;
    zn::expr::Inputs in;
    // The two axes differ in length and times, so an expression using both channels has to bring
    // them together; the NAN puts a missing value into the arithmetic.
    in.axis = std::make_shared<const std::vector<double>>(std::vector<double>{1, 2, 3});
    in.channels = {Series{in.axis, {0.5, NAN, -2}},
                   Series{std::make_shared<const std::vector<double>>(std::vector<double>{1.5, 4}), {1, 2}}};
    // Declared outside the loop, so the second pass starts from what the first left in the running
    // state.
    std::map<int, zn::expr::RunningState> states;
    for (int frame = 0; frame < 2; ++frame) {
        try {
            const zn::expr::Value v = zn::expr::evaluate(*tree, in, states);
            if (const auto* s = std::get_if<Series>(&v); s && s->times->size() != s->values.size()) __builtin_trap();
        } catch (const zn::expr::EvalError&) {
        }
    }
    return 0;
}

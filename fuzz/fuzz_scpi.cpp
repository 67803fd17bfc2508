// What a remote client sends: bytes in any pieces, framed into messages,
// each parsed into commands, looked up in a header tree and its parameters
// read as numbers and booleans. The first byte chooses where the input is
// cut into pieces, as the network may cut it.
#include "core/scpi_input.h"
#include "core/scpi_parser.h"
#include "core/scpi_tree.h"
#include "core/scpi_values.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

const zn::scpi::CommandTree& tree() {
    static const zn::scpi::CommandTree t = [] {
        zn::scpi::CommandTree t;
        int id = 0;
        for (const char* p : {"*IDN", "*OPC", "SYSTem:ERRor[:NEXT]", "SYSTem:SETup", "CHANnel#:SCALe", "CHANnel#:MODE",
                              "MATH#:DEFine", "WAVeform:DATA", "MEASure:ADD", "TIMebase[:MAIN]:SCALe"}) {
            t.add(p, id, id + 1);
            id += 2;
        }
        return t;
    }();
    return t;
}

void run(const zn::scpi::InputMessage& m) {
    if (m.too_long && !m.text.empty()) __builtin_trap();
    if (m.text.size() > zn::scpi::InputFramer::MAX_TEXT + zn::scpi::InputFramer::MAX_BLOCK + 16) __builtin_trap();
    zn::scpi::MessageParser parser(m.text);
    zn::scpi::ParseError error;
    std::size_t commands = 0;
    while (const auto c = parser.next(error)) {
        if (++commands > m.text.size()) __builtin_trap();  // every command takes at least a byte
        const zn::scpi::CommandTree::Match match = tree().find(*c);
        if ((match.error == zn::scpi::Error::none) != (match.id != zn::scpi::CommandTree::NONE)) __builtin_trap();
        for (const zn::scpi::Param& p : c->params) {
            if (p.value.size() > m.text.size()) __builtin_trap();
            if (p.kind != zn::scpi::ParamKind::text) continue;
            const zn::scpi::Number n = zn::scpi::read_number(p.value, "V");
            if (n.error != zn::scpi::Error::none && n.detail.empty()) __builtin_trap();
            zn::scpi::read_bool(p.value);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cut = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    zn::scpi::InputFramer framer;
    for (std::size_t at = 0; at < bytes.size(); at += cut + 1) {
        framer.feed(bytes.substr(at, cut + 1));
        while (framer.has_message()) run(framer.next());
    }
    return 0;
}

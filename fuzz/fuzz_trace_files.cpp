// Files offered for import: the first byte picks the reader (a CSV table, an
// NPY table, or an NPZ raw CDF archive read with a small member limit); what
// a reader hands out must be consistent with itself.
#include "core/trace_files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check(const zn::TraceTable& t) {
    for (const auto& column : t.columns)
        if (column.size() != t.time.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                check(zn::parse_trace_csv(file));
                break;
            case 1:
                check(zn::trace_table(zn::parse_npy(file)));
                break;
            default: {
                const zn::RawCdf r = zn::raw_cdf(zn::read_npz_bytes(file, std::size_t{1} << 20));
                const std::size_t cells = r.channels * r.time.size();
                if (r.n.size() != cells || r.vs.size() != cells * r.queries || r.ys.size() != r.vs.size())
                    __builtin_trap();
            }
        }
    } catch (const zn::TraceFileError&) {
    } catch (const zn::NpyError&) {
    }
    return 0;
}

/*
 * Gathers a channel's axis, trace, validity mask and S21 from the session and passes them to
 * deembed_trace.
 */
#include "app/deembed_processor.h"

#include "app/session.h"
#include "core/deembed.h"

namespace zn::app {

std::vector<double> DeembedProcessor::operator()(int idx) {
    if (!session().api || !session().api->cache || !session().api->ts) return {};
    const std::vector<double>& ts = *session().api->ts;
    const std::vector<double> y = session().api->trace(idx).to_vector();
    const std::vector<bool> valid = session().api->mask(idx);
    const Deembedding& d = session().deembedding;
    // Null when the channel has no entry or no S21; otherwise it points into the session's own
    // table.
    const S21Table* table = d.contains(idx) && d.at(idx).s21 ? &*d.at(idx).s21 : nullptr;
    return deembed_trace(ts, y, valid, table, _dft);
}

}  // namespace zn::app

#include "app/deembed_processor.h"

#include "app/session.h"
#include "core/deembed.h"

namespace zn::app {

std::vector<double> DeembedProcessor::operator()(int idx) {
    if (!session().api || !session().api->cache || !session().api->ts) return {};
    const std::vector<double>& ts = *session().api->ts;
    const std::vector<double> y = session().api->trace(idx).to_vector();
    const std::vector<bool> valid = session().api->mask(idx);
    const auto s21 = session()._deembed_s21.find(idx);
    const S21Table* table = s21 != session()._deembed_s21.end() && s21->second ? &*s21->second : nullptr;
    return deembed_trace(ts, y, valid, table, _dft);
}

}  // namespace zn::app

#pragma once
// The statistics record of an instrument channel: views of the sample cache.

#include "backend/sample_cache.h"
#include "core/channel_data.h"

namespace zn::backend {

// Views of the sample cache for an instrument channel over the first N points.
MultivalRecord instrument_record(const SampleCache& cache, int channel, std::size_t N);

}  // namespace zn::backend

#pragma once
// A real shared sample cache and event block under unique names, removed
// again when the test ends.

#include "backend/events.h"
#include "backend/sample_cache.h"
#include "backend/shared_block.h"
#include "core/uuid.h"

namespace zn::backend::testing {

struct CacheFixture {
    explicit CacheFixture(int channels = 4)
        : name("zn-test-" + uuid4().substr(0, 18)),
          block(SharedBlock::create(name, SampleCache::bytes(channels))),
          events(SharedEvents::create(name + "-ev")),
          cache(static_cast<double*>(block.data()), channels) {
        SharedBlock::remove(name);
        SharedBlock::remove(name + "-ev");
    }
    std::string name;
    SharedBlock block;
    SharedEvents events;
    SampleCache cache;
};

}  // namespace zn::backend::testing

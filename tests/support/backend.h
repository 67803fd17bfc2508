#pragma once
// A backend with its shared block but no sampler process: the test plays the
// sampler by writing cells. It reports itself alive, so nothing looks dead.

#include "backend/api.h"
#include "core/log.h"

#include <memory>

namespace zn::testing {

inline std::unique_ptr<backend::API> backend_without_sampler(int channels = 4) {
    LogCapture quiet;  // "Backend created." and the like
    auto api = std::make_unique<backend::API>();
    backend::initialize(*api, channels);
    api->_create_cache();
    api->cache.set(backend::cell::ALIVE, 1);
    return api;
}

}  // namespace zn::testing

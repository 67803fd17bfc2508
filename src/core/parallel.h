#pragma once
// Independent pieces of work spread over the machine's cores, for a caller
// that waits for all of them: each index runs exactly once, and the call
// returns when every one has. An exception from a piece is passed on.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace zn {

// The cores this process may run on (its affinity, not the machine's count).
std::size_t usable_cores();

template <class Work>
void for_each_index_parallel(std::size_t n, Work work) {
    const std::size_t threads = std::min<std::size_t>(n, usable_cores());
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) work(i);
        return;
    }
    std::vector<std::exception_ptr> failed(threads);
    // Index i goes to thread i % threads; the caller's own thread takes the first share.
    const auto share = [&](std::size_t first) {
        try {
            for (std::size_t i = first; i < n; i += threads) work(i);
        } catch (...) {
            failed[first] = std::current_exception();
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(share, k);
    share(0);
    helpers.clear();  // joins
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

}  // namespace zn

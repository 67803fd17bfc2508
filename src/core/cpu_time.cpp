/*
 * Joins the thread clock's seconds and nanoseconds: 1 s and 500000 ns give 1000.5.
 */
#include "core/cpu_time.h"

#include <ctime>

namespace zn {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

}  // namespace zn

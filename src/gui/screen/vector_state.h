#pragma once
// On x86 processors with AVX, every SSE instruction runs several times slower
// while the upper halves of the vector registers hold data, and code the
// OpenGL driver generates and runs on this thread (texture uploads, state
// changes) can leave them so. This program's own code uses SSE, so the
// renderers clear them before their numeric loops.

namespace zn::gui {

inline void clear_upper_vector_state() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    // Only the upper halves go: SSE values in the lower halves are kept.
    if (avx) asm volatile("vzeroupper" ::: "memory");
#endif
}

}  // namespace zn::gui

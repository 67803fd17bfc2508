#pragma once
// CPU time of the calling thread, in milliseconds: what a piece of work
// costs this thread, whatever other threads do meanwhile.

namespace zn {

double thread_cpu_ms();

}  // namespace zn

#pragma once
// How many threads the long operations may split their work into.

#include <cstddef>

namespace zd::platform {

// Two on a machine with two or more processors, else one. ZDVOJKY_THREADS=1 (or any
// other count) overrides it, so that the single-thread path can be run and compared.
std::size_t WorkerThreads();

}  // namespace zd::platform

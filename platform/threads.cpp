#include "platform/threads.h"

#include <cstdlib>
#include <thread>

namespace zd::platform {

std::size_t WorkerThreads() {
  if (const char* value = std::getenv("ZDVOJKY_THREADS"); value != nullptr && *value != '\0') {
    char* end = nullptr;
    const unsigned long count = std::strtoul(value, &end, 10);
    if (*end == '\0' && count >= 1 && count <= 64) return count;
  }
  return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

}  // namespace zd::platform

#pragma once
// Runs a piece of work in a child process whose address space may grow by only so much
// beyond what the process has mapped already. Work that ought to be bounded by its
// input then fails here, at once, instead of taking minutes and gigabytes: a limit on
// memory tells a quadratic path from a linear one on any machine, where a limit on time
// would not.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>

namespace zd::test {

enum class TLimitedRun {
  kDone,         // the work ended and said it did what it should
  kWrong,        // the work ended with a wrong result
  kOutOfMemory,  // it wanted more than the limit
  kFailed,       // another exception, a crash or a signal
};

// Under a sanitizer the process maps terabytes of shadow memory: no limit can be set.
inline bool AddressSpaceLimitWorks() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

inline TLimitedRun RunWithinMemory(std::size_t extraBytes, const std::function<bool()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return TLimitedRun::kFailed;
  if (child == 0) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(4);
    int code = 0;
    try {
      code = work() ? 0 : 1;
    } catch (const std::bad_alloc&) {
      code = 2;
    } catch (...) {
      code = 3;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return TLimitedRun::kFailed;
  switch (WEXITSTATUS(status)) {
    case 0:
      return TLimitedRun::kDone;
    case 1:
      return TLimitedRun::kWrong;
    case 2:
      return TLimitedRun::kOutOfMemory;
    default:
      return TLimitedRun::kFailed;
  }
}

}  // namespace zd::test

#pragma once
// How many threads the long operations may split their work into, and running work in
// two parts.

#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>

namespace zd::platform {

// Two on a machine with two or more processors, else one. ZDVOJKY_THREADS=1 (or any
// other count) overrides it, so that the single-thread path can be run and compared.
std::size_t WorkerThreads();

// Runs work(0) on this thread and work(1) on a second one. With one worker thread (see
// WorkerThreads), or when no thread can be started, both parts run here, one after the
// other, and part 1 only when part 0 succeeded. What a part throws is rethrown here
// once both have ended, part 0's first, so that no thread outlives the data it works on.
template <class Work>
void RunOnTwoThreads(const Work& work) {
  std::exception_ptr failure[2];
  const auto part = [&work, &failure](std::size_t i) noexcept {
    try {
      work(i);
    } catch (...) {
      failure[i] = std::current_exception();
    }
  };
  std::thread worker;
  if (WorkerThreads() >= 2) {
    try {
      worker = std::thread(part, std::size_t{1});
    } catch (const std::system_error&) {
      // No thread to be had: this one does both parts.
    }
  }
  part(0);
  if (worker.joinable()) {
    worker.join();
  } else if (!failure[0]) {
    part(1);
  }
  for (const std::exception_ptr& f : failure) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace zd::platform

#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace zd::platform {

void AdviseHugePages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (bytes < 4 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void ReleasePages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

std::size_t WholePages(std::size_t bytes) noexcept {
  constexpr std::size_t kPage = 4096;
  return (bytes + kPage - 1) & ~(kPage - 1);
}

void* MapPages(std::size_t bytes) {
  void* data = ::mmap(nullptr, WholePages(bytes), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  AdviseHugePages(data, WholePages(bytes));
  return data;
}

void* RemapPages(void* data, std::size_t oldBytes, std::size_t newBytes) {
  void* moved = ::mremap(data, WholePages(oldBytes), WholePages(newBytes), MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  // Growth in place or at a new address takes fresh pages past the old end.
  if (newBytes > oldBytes) AdviseHugePages(moved, WholePages(newBytes));
  return moved;
}

void UnmapPages(void* data, std::size_t bytes) noexcept {
  if (data != nullptr) ::munmap(data, WholePages(bytes));
}

std::u16string AllocateText(std::size_t units) {
  std::u16string text;
  text.reserve(units);
  AdviseHugePages(text.data(), units * sizeof(char16_t));
  text.resize(units);
  return text;
}

}  // namespace zd::platform

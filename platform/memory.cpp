#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace zd::platform {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void AdviseHugePages(const void* data, std::size_t bytes) {
  if (bytes < 2 * kHugePage) return;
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
  const std::size_t size = WholePages(bytes);
  // A block of several huge pages starts on a huge page boundary, or its first and last
  // part could only ever be small pages.
  const std::size_t slack = size >= 2 * kHugePage ? kHugePage : 0;
  void* mapped =
      ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* data = static_cast<char*>(mapped);
  if (slack > 0) {
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::size_t head = ((at + kHugePage - 1) & ~(kHugePage - 1)) - at;
    if (head > 0) ::munmap(data, head);
    if (slack > head) ::munmap(data + head + size, slack - head);
    data += head;
  }
  AdviseHugePages(data, size);
  return data;
}

void* RemapPages(void* data, std::size_t oldBytes, std::size_t newBytes) {
  const std::size_t oldSize = WholePages(oldBytes);
  const std::size_t newSize = WholePages(newBytes);
  if (newSize == oldSize) return data;
  if (newSize < oldSize) {
    if (::mremap(data, oldSize, newSize, 0) == MAP_FAILED) throw std::bad_alloc();
    return data;
  }
  if (::mremap(data, oldSize, newSize, 0) != MAP_FAILED) {
    AdviseHugePages(data, newSize);
    return data;
  }
  // No room to grow in place: the pages move, by their page tables, to the start of a
  // new block of the new size.
  void* target = MapPages(newSize);
  if (::mremap(data, oldSize, oldSize, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED) {
    ::munmap(target, newSize);
    throw std::bad_alloc();
  }
  return target;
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

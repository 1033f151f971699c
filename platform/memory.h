#pragma once
// Memory for whole files and million-row tables.

#include <cstddef>
#include <string>

namespace zd::platform {

// A whole file or table is filled into fresh memory front to back, once. With 4 KiB pages
// that is one page fault per 4 KiB, and on some machines the faults, not the copying, take
// most of the time; transparent huge pages cut them 512-fold. Only advice: where it is not
// taken nothing changes. Blocks below two huge pages are left alone.
void AdviseHugePages(const void* data, std::size_t bytes);

// Room for `count` entries in a vector or string, the room not yet filled advised as
// above: call before filling a big one.
template <class Container>
void ReserveAdvised(Container& container, std::size_t count) {
  container.reserve(count);
  AdviseHugePages(container.data() + container.size(),
                  (container.capacity() - container.size()) * sizeof(*container.data()));
}

// Gives the whole pages inside [data, data + bytes) back to the system; they read as
// zeros afterwards. For parts of a big buffer that will not be read again.
void ReleasePages(void* data, std::size_t bytes);

// Whole pages straight from the system, for arrays of millions of entries: such a block
// grows and shrinks by moving page tables (mremap), so it never holds an old and a new
// copy at once and a shrink gives the tail back in place. Sizes are rounded up to whole
// pages; MapPages and RemapPages throw std::bad_alloc when the system refuses.
std::size_t WholePages(std::size_t bytes) noexcept;
void* MapPages(std::size_t bytes);
void* RemapPages(void* data, std::size_t oldBytes, std::size_t newBytes);
void UnmapPages(void* data, std::size_t bytes) noexcept;

// A text of `units` code units, to be overwritten, in memory advised as above.
std::u16string AllocateText(std::size_t units);

}  // namespace zd::platform

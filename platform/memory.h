#pragma once
// Memory for whole files and million-row tables.

#include <cstddef>
#include <string>

namespace zd::platform {

// A whole file or table is filled into fresh memory front to back, once. With 4 KiB pages
// that is one page fault per 4 KiB, and on some machines the faults, not the copying, take
// most of the time; transparent huge pages cut them 512-fold. Only advice: where it is not
// taken nothing changes. Blocks below a few huge pages are left alone.
void AdviseHugePages(const void* data, std::size_t bytes);

// Gives the whole pages inside [data, data + bytes) back to the system; they read as
// zeros afterwards. For parts of a big buffer that will not be read again.
void ReleasePages(void* data, std::size_t bytes);

// A text of `units` code units, to be overwritten, in memory advised as above.
std::u16string AllocateText(std::size_t units);

}  // namespace zd::platform

#pragma once
// What both executables do before anything else.

namespace zd::platform {

// A million-record table passes through a few hundred megabytes of fresh memory; with
// 4 KiB pages each one is a page fault, and on some machines these cost more than the
// work itself. glibc backs its large blocks with transparent huge pages when the
// `glibc.malloc.hugetlb` tunable is set, and tunables are read only at start, so the
// program starts itself once more with it set. The biggest buffers are advised from
// inside as well (AdviseHugePages), but the many middle-sized ones are not: without the
// restart a million-record job still takes about a tenth more processor time. Returns
// only when it did not restart (already set, or the restart failed): the program then
// runs as it is.
void RestartWithHugePages(char** argv);

}  // namespace zd::platform

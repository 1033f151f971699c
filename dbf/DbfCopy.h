#pragma once
// A DBF table handed back to the application it belongs to: a new table with the
// source's header and field descriptors byte for byte and the chosen records' bytes
// copied unchanged, so that code page, numbers and dates stay exactly as that
// application wrote them. The source and its files are only read.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace zd {

enum class TDbfRemoved {
  kDrop,  // the table holds the chosen records only
  kFlag,  // every record, the others marked deleted ("*"), each in its place
};

// What the copy did beside the table.
struct TDbfCopyInfo {
  bool MemoCopied = false;
  // Index files beside the source: copied with kFlag (the records keep their places, so
  // they stay valid); left out with kDrop, where the owning application must build
  // them again.
  std::vector<std::u16string> IndexFiles;
  bool IndexesLeftOut = false;
};

// Copies the table `source` to `target`: with kDrop the records whose numbers (from 1,
// ascending) are in `records`, with kFlag all of them, those not in `records` and not
// already deleted marked deleted. The record count and the date of last update are set,
// the end-of-file mark written; the memo file (.dbt/.fpt) is copied whole under the new
// name. With kDrop the production-index flag is cleared. Each file replaces one that was
// there only once it is complete; the source itself is never written.
platform::TResult CopyDbfTable(const std::u16string& source, const std::u16string& target,
                               const std::vector<std::int32_t>& records, TDbfRemoved removed,
                               TDbfCopyInfo* info = nullptr);

}  // namespace zd

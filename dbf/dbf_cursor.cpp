/*
 * Steps a TDbfCursor through records by number, asking the file whether each exists; positions
 * stay clamped between 0 and FileRecordCount() + 1.
 */
#include "dbf/dbf_cursor.h"

#include <limits>

namespace zd::dbf {

bool TDbfCursor::Next() {
  if (file_.RecordExists(current_) && current_ < std::numeric_limits<std::int32_t>::max()) {
    ++current_;
    return file_.RecordExists(current_);
  }
  const std::int32_t count = file_.FileRecordCount();
  // Past the end, except at the int32 maximum, where count + 1 would overflow.
  current_ = count < std::numeric_limits<std::int32_t>::max() ? count + 1 : count;
  return false;
}

bool TDbfCursor::Prev() {
  current_ = current_ > 0 ? current_ - 1 : 0;
  return current_ > 0;
}

void TDbfCursor::Last() {
  const std::int32_t n = file_.FileRecordCount();
  current_ = n > 0 && n < std::numeric_limits<std::int32_t>::max() ? n + 1 : n;
}

}  // namespace zd::dbf

/*
 * Sets one flag of every record entry to the given value, walking the vector once in order; an
 * empty vector is left as it is.
 */
#include "core/VTUtilsEx.h"

namespace zd {

void SetAllVisible(std::vector<TRecordEntry>& records, bool visible) {
  for (TRecordEntry& r : records) r.Visible = visible;
}

void SetAllGrouped(std::vector<TRecordEntry>& records, bool grouped) {
  for (TRecordEntry& r : records) r.Grouped = grouped;
}

void SetAllCheckState(std::vector<TRecordEntry>& records, bool checked) {
  for (TRecordEntry& r : records) r.Checked = checked;
}

}  // namespace zd

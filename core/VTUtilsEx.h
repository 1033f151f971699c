#pragma once
// Record-list utilities: one pass over all record entries in order.

#include <vector>

#include "core/DupDocument.h"

namespace zd {

void SetAllVisible(std::vector<TRecordEntry>& records, bool visible);
void SetAllGrouped(std::vector<TRecordEntry>& records, bool grouped);
void SetAllCheckState(std::vector<TRecordEntry>& records, bool checked);

}  // namespace zd

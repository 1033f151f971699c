#pragma once
// A document host with no window: nothing is shown, messages are only counted.

#include <cstddef>
#include <string>

#include "core/DupDocument.h"

namespace zd::test {

class NullHost : public TDupDocumentHost {
 public:
  void ShowMessage(const std::u16string&) override { ++messages; }
  void SetWaitCursor(bool) override {}
  void ProcessMessages() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SetWindowTitle(const std::u16string&) override {}
  void ScrollIntoView(std::size_t) override {}
  void ClearSelection() override {}

  int messages = 0;
};

}  // namespace zd::test

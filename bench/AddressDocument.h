#pragma once
// The document that document_bench and history_bench work on: the generated address list
// of 1,000,000 records opened without a window.

#include <cstddef>
#include <vector>

#include "AddressGenerator.h"
#include "core/DupDocument.h"
#include "platform/utf.h"
#include "support/NullHost.h"

namespace zd::bench {

inline constexpr std::size_t kAddressRecords = 1000000;
// View columns of příjmení, jméno and město.
inline const std::vector<std::size_t> kAddressKeyColumns = {3, 2, 5};

struct OpenedAddresses {
  test::NullHost host;
  TDupDocument document{host};

  // False when the list cannot be written or does not open whole.
  bool Open() {
    const auto& file = BenchmarkAddressFile(kAddressRecords);
    if (file.empty()) return false;
    document.OpenFile(platform::FromPath(file));
    return host.messages == 0 && document.Records().size() == kAddressRecords;
  }
};

}  // namespace zd::bench

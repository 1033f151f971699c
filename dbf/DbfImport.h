#pragma once
// The dBase and FoxPro table importer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "platform/failure.h"

namespace zd {

// Row 0 holds the field names, then one row per live record. The failure says what went
// wrong and where (the field and the record), with the reader's own text as the detail;
// the rows read before it stay in the table. When `recordNumbers` is given, it receives
// the number in the file (from 1) of the record of each row after row 0, so that the
// records can be copied later as they are. `notes`, when given, receives a sentence for
// each thing read other than the table meant it (a field of an unknown type, shown as
// hexadecimal digits). With `encoding` kUtf8 the character fields are read as UTF-8
// whatever code page the header names. Never throws.
platform::TResult ImportDbfTable(const std::u16string& fileName, TStringTable& table,
                                 platform::TReadEncoding encoding,
                                 std::vector<std::int32_t>* recordNumbers = nullptr,
                                 std::vector<std::u16string>* notes = nullptr);

}  // namespace zd

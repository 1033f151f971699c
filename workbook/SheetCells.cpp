/*
 * Keeps a sheet's cells as one compact byte stream. Each row entry in rows_ holds a row number, a
 * repeat count and an offset into bytes_, and the cells after that offset are coded as a column
 * gap, a tag byte, an optional repeat count and a value. Cells arrive through BeginRow and the Add
 * calls. Finish either sorts out-of-order input and totals values and text, or, once MoveTo has
 * set a TStringTable, passes rows to it in batches through HandOver and frees the stream. Reads go
 * through FindRow and a cursor that remembers the last position, so reading along a row resumes
 * rather than decoding from its start.
 */
#include "workbook/SheetCells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/StringTable.h"
#include "platform/locale.h"
#include "platform/utf.h"

namespace zd {

namespace {

// The low four bits of a cell's tag say what follows it; bits 4 to 6 hold the number
// kind, bit 7 that a repeat count follows.
enum : std::uint8_t {
  kDouble = 0,   // 8 bytes
  kInteger = 1,  // zigzag varint
  kPooled = 2,   // varint index
  kText = 3,     // varint length, UTF-8 bytes
  kFalse = 4,
  kTrue = 5,
};
constexpr std::uint8_t kTypeMask = 0x0F;
constexpr int kKindShift = 4;
constexpr std::uint8_t kKindMask = 0x7;
// Set on the tag when a cell covers more than one column; the stored count is the repeat minus
// one.
constexpr std::uint8_t kRepeated = 0x80;

// Integers up to this size are exact in a double and stored in a few bytes.
constexpr double kExactInteger = 9007199254740992.0;  // 2^53
// Integers below this are shown with all their digits, as they are.
constexpr std::int64_t kPlainInteger = 1'000'000'000'000'000;  // 10^15

// Seven bits per byte, lowest first, with the high bit set on every byte but the last; 300 becomes
// 0xAC 0x02.
void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads from pos and leaves pos just past the varint; pos must point at a complete varint inside
// in.
std::uint64_t GetVarint(const std::string& in, std::uint64_t& pos) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[pos++]);
    v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return v;
  }
}

// One cell as stored: the columns it covers and where its value lies.
struct TDecoded {
  // first and last are absolute, one-based columns; the stream holds only the gap from the
  // previous cell's last column.
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t tag;
  std::uint64_t tagAt;  // offset of the tag
  std::uint64_t value;  // offset of the value
  std::uint64_t next;   // offset of the next cell
};

// covered is the last column of the previous cell in the row, or 0 at its start. With covered 4, a
// gap of 3 and a stored repeat count of 1, the cell covers columns 7 to 8. Reaching next only
// skips the value: eight bytes for a double, a varint for an integer or pool index, length plus
// bytes for text, nothing for booleans.
TDecoded Decode(const std::string& bytes, std::uint64_t pos, std::uint32_t covered) {
  TDecoded cell{};
  cell.first = covered + static_cast<std::uint32_t>(GetVarint(bytes, pos));
  cell.tagAt = pos;
  cell.tag = static_cast<std::uint8_t>(bytes[pos++]);
  const std::uint64_t repeat = (cell.tag & kRepeated) != 0 ? GetVarint(bytes, pos) + 1 : 1;
  cell.last = cell.first + static_cast<std::uint32_t>(repeat) - 1;
  cell.value = pos;
  switch (cell.tag & kTypeMask) {
    case kDouble:
      pos += sizeof(double);
      break;
    case kInteger:
    case kPooled:
      GetVarint(bytes, pos);
      break;
    case kText:
      pos += GetVarint(bytes, pos);
      break;
    default:
      break;
  }
  cell.next = pos;
  return cell;
}

// Cells held before they are handed to the table: small enough to stay in the cache.
constexpr std::size_t kHandOverBytes = 64 * 1024;

// The text as the cells show it, UTF-8 again: bytes that are not UTF-8 become U+FFFD.
std::string Normalised(std::string_view text) { return platform::ToUtf8(platform::FromUtf8(text)); }

}  // namespace

// Text already in UTF-8 goes in as given; other bytes are normalised first.
void TTextPool::Add(std::string_view text) {
  if (platform::IsUtf8(text))
    AddUtf8(text);
  else
    AddUtf8(Normalised(text));
}

// In table mode, the previous row is dropped first if it got no cells. This keeps an empty row
// from reaching HandOver and advancing handedRows_. After a hand-over, a row at or before the last
// handed one cannot be placed and throws ENotInOrder.
void TSheetCells::BeginRow(std::uint32_t row, std::uint32_t repeat) {
  if (table_ != nullptr) {
    if (!rows_.empty() && rows_.back().offset == bytes_.size()) rows_.pop_back();
    if (bytes_.size() >= kHandOverBytes) HandOver();
    if (row <= handedRows_) throw ENotInOrder();
  }
  StartRow(row, repeat);
}

void TSheetCells::StartRow(std::uint32_t row, std::uint32_t repeat) {
  // A row with no cells is dropped, so that empty rows cost nothing.
  if (!rows_.empty() && rows_.back().offset == bytes_.size()) rows_.pop_back();
  // A row that starts inside the span of the previous entry breaks the order. After row 5 with
  // repeat 3, which covers rows 5 to 7, a row 6 clears ordered_.
  if (!rows_.empty() && row < rows_.back().row + rows_.back().repeat) ordered_ = false;
  rows_.push_back(Row{row, std::max<std::uint32_t>(repeat, 1), bytes_.size()});
  // Column gaps count from 0 again in each row.
  covered_ = 0;
}

// Returns false and writes nothing when no row has begun, the column is 0 (columns are one-based)
// or the repeat is 0; the callers then skip the value.
bool TSheetCells::StartCell(std::uint32_t column, std::uint32_t repeat, std::uint8_t tag) {
  if (rows_.empty() || column == 0 || repeat == 0) return false;
  if (column <= covered_) {
    // Out of order within its row: a row entry of its own, sorted out by Finish().
    const Row row = rows_.back();
    // The gap written below is at least 1, since column now exceeds covered_.
    StartRow(row.row, row.repeat);
    ordered_ = false;
  }
  const Row& row = rows_.back();
  PutVarint(bytes_, column - covered_);
  bytes_.push_back(static_cast<char>(repeat > 1 ? tag | kRepeated : tag));
  if (repeat > 1) PutVarint(bytes_, repeat - 1);
  covered_ = column + repeat - 1;
  // lastRow_ and lastColumn_ keep the extent of all cells seen.
  lastRow_ = std::max(lastRow_, row.row + row.repeat - 1);
  lastColumn_ = std::max(lastColumn_, covered_);
  return true;
}

void TSheetCells::AddNumber(std::uint32_t column, double value, TNumberKind kind,
                            std::uint32_t repeat) {
  // The number kind goes in bits 4 to 6 of the tag.
  const auto kindBits = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) << kKindShift);
  // Whole values below 2^53 in magnitude are stored as integers. Negative zero, NaN and infinities
  // fail this test and keep their raw eight bytes, so they come back bit for bit.
  if (std::nearbyint(value) == value && std::fabs(value) < kExactInteger &&
      !(value == 0 && std::signbit(value))) {
    if (!StartCell(column, repeat, kInteger | kindBits)) return;
    const auto v = static_cast<std::int64_t>(value);
    // Zigzag coding folds the sign into the low bit, so small negatives stay short: 3 becomes 6,
    // -1 becomes 1 and -2 becomes 3.
    PutVarint(bytes_, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    return;
  }
  if (!StartCell(column, repeat, kDouble | kindBits)) return;
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes_.append(raw, sizeof raw);
}

void TSheetCells::AddText(std::uint32_t column, std::string_view utf8, std::uint32_t repeat) {
  // Empty text adds no cell.
  if (utf8.empty()) return;
  if (!platform::IsUtf8(utf8)) {
    // Bytes that are not UTF-8 are normalised, and the copy takes the same path.
    AddText(column, Normalised(utf8), repeat);
    return;
  }
  if (!StartCell(column, repeat, kText)) return;
  PutVarint(bytes_, utf8.size());
  bytes_.append(utf8);
}

void TSheetCells::AddPooled(std::uint32_t column, std::uint32_t index, std::uint32_t repeat) {
  // Nothing is stored without a pool, for an index past its end or for an empty entry, so an empty
  // pooled string adds no cell, as empty AddText does.
  if (pool_ == nullptr || index >= pool_->Size() || pool_->Empty(index)) return;
  if (!StartCell(column, repeat, kPooled)) return;
  PutVarint(bytes_, index);
}

void TSheetCells::AddBoolean(std::uint32_t column, bool value, std::uint32_t repeat) {
  // The value lies in the tag itself, so no bytes follow it.
  StartCell(column, repeat, value ? kTrue : kFalse);
}

void TSheetCells::Finish() {
  if (!rows_.empty() && rows_.back().offset == bytes_.size()) rows_.pop_back();
  // In table mode the rest goes to the table, and every table row is given the width lastColumn_.
  // The buffers are then freed by swapping with empty ones, since clear would keep their capacity.
  if (table_ != nullptr) {
    HandOver();
    for (std::size_t t = 0; t < table_->RowCount(); ++t) table_->SetRowLength(t, lastColumn_);
    // The room reserved or grown into and not used goes back.
    table_->ShrinkToFit(textBytes_);
    std::string().swap(bytes_);
    std::vector<Row>().swap(rows_);
    return;
  }
  if (!ordered_) Sort();
  storedValues_ = 0;
  storedText_ = 0;
  // Saturating: repeat counts multiply, and a few bytes can ask for more than 2^64.
  const auto add = [](std::uint64_t& sum, std::uint64_t a, std::uint64_t b) {
    // Checks a * b against the room left without forming the product. With sum 10, a = 2^62 and b
    // = 8, a exceeds (2^64 - 1 - 10) / 8, so sum becomes UINT64_MAX.
    if (b != 0 && a > (UINT64_MAX - sum) / b) {
      sum = UINT64_MAX;
    } else {
      sum += a * b;
    }
  };
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const std::uint64_t end = r + 1 < rows_.size() ? rows_[r + 1].offset : bytes_.size();
    std::uint32_t covered = 0;
    std::uint64_t rowText = 0;
    for (std::uint64_t pos = rows_[r].offset; pos < end;) {
      const TDecoded cell = Decode(bytes_, pos, covered);
      add(rowText, TextBytesAtLeast(cell.tagAt), std::uint64_t{cell.last} - cell.first + 1);
      covered = cell.last;
      pos = cell.next;
    }
    // Counts every column up to the row's last cell, gaps included, times the row's repeat.
    storedValues_ += static_cast<std::size_t>(covered) * rows_[r].repeat;
    add(storedText_, rowText, rows_[r].repeat);
  }
  bytes_.shrink_to_fit();
  rows_.shrink_to_fit();
  // Sort may have moved every cell, so the read cursor starts over.
  cursor_ = Cursor{};
}

// Rebuilds the stream in row and column order. Only files that do not keep the order
// come here, so the copy this takes is of no concern.
void TSheetCells::Sort() {
  struct TPiece {
    std::uint32_t row;
    std::uint32_t repeat;
    std::uint32_t first;
    std::uint32_t last;
    std::size_t sequence;
    std::uint64_t begin;  // of the tag
    std::uint64_t end;
  };
  // Each cell becomes a piece with its absolute row and columns and its place in arrival order.
  std::vector<TPiece> pieces;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const std::uint64_t end = r + 1 < rows_.size() ? rows_[r + 1].offset : bytes_.size();
    std::uint64_t pos = rows_[r].offset;
    std::uint32_t covered = 0;
    while (pos < end) {
      const TDecoded cell = Decode(bytes_, pos, covered);
      pieces.push_back(TPiece{rows_[r].row, rows_[r].repeat, cell.first, cell.last, pieces.size(),
                              cell.tagAt, cell.next});
      covered = cell.last;
      pos = cell.next;
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.first != b.first) return a.first < b.first;
    return a.sequence > b.sequence;  // the later one first: it wins
  });

  std::string bytes;
  std::vector<Row> rows;
  std::uint32_t covered = 0;
  for (const TPiece& piece : pieces) {
    // A new row entry takes its repeat from its first piece. Gaps are recomputed for the new
    // order, while tag and value bytes are copied unchanged: cells added at column 5 and then
    // column 2 of row 1 come out as one entry with gaps 2 and 3.
    if (rows.empty() || rows.back().row != piece.row) {
      rows.push_back(Row{piece.row, piece.repeat, bytes.size()});
      covered = 0;
    } else if (piece.first <= covered) {
      continue;  // an address already taken by a later cell
    }
    PutVarint(bytes, piece.first - covered);
    bytes.append(bytes_, piece.begin, piece.end - piece.begin);
    covered = piece.last;
  }
  bytes_ = std::move(bytes);
  rows_ = std::move(rows);
  ordered_ = true;
}

// Switches to table mode and hands over everything held so far. From then on BeginRow hands rows
// over whenever the stream reaches kHandOverBytes, and a later Finish sends the rest.
void TSheetCells::MoveTo(TStringTable& table) {
  table_ = &table;
  storedValues_ = 0;
  textBytes_ = 0;
  Finish();
}

void TSheetCells::HandOver() {
  if (!ordered_) Sort();
  std::string buffer;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Row& entry = rows_[r];
    const std::uint64_t end = r + 1 < rows_.size() ? rows_[r + 1].offset : bytes_.size();
    // Of entries that overlap, the later one holds the rows from its first on.
    std::uint64_t last = std::uint64_t{entry.row} + entry.repeat - 1;
    // An entry at row 3 with repeat 5, followed by an entry at row 6, is cut to rows 3 to 5.
    if (r + 1 < rows_.size()) last = std::min<std::uint64_t>(last, rows_[r + 1].row - 1);
    if (entry.row <= handedRows_) throw ENotInOrder();
    if (last < entry.row) continue;
    std::uint32_t width = 0;
    std::uint64_t text = 0;
    // This first pass finds the row's width and a lower bound on the text bytes of one copy of the
    // row.
    for (std::uint64_t pos = entry.offset; pos < end;) {
      const TDecoded cell = Decode(bytes_, pos, width);
      text += TextBytesAtLeast(cell.tagAt) * (std::uint64_t{cell.last} - cell.first + 1);
      width = cell.last;
      pos = cell.next;
    }
    const std::uint64_t rows = last - entry.row + 1;
    const std::uint64_t values = std::uint64_t{width} * rows;
    // Past what a table holds, the sheet is read whole, which then says how large it is
    // without the table spending the memory first.
    if (values > kMaxValues - std::min<std::uint64_t>(storedValues_, kMaxValues) ||
        text > (TStringTable::kMaxTextBytes - std::min(textBytes_, TStringTable::kMaxTextBytes)) /
                   rows) {
      throw ENotInOrder();
    }
    storedValues_ += static_cast<std::size_t>(values);
    while (table_->RowCount() + 1 < entry.row) table_->AppendRow();
    for (std::uint64_t row = entry.row; row <= last; ++row) {
      const std::size_t t = table_->RowCount();
      table_->AppendRow();
      std::uint32_t covered = 0;
      for (std::uint64_t pos = entry.offset; pos < end;) {
        const TDecoded cell = Decode(bytes_, pos, covered);
        // Columns between cells get empty strings, so each value lands at its column's index.
        for (std::uint32_t c = covered + 1; c < cell.first; ++c) table_->AppendUtf8(t, {});
        const std::string_view text = Utf8(cell.tagAt, buffer);
        for (std::uint32_t c = cell.first; c <= cell.last; ++c) table_->AppendUtf8(t, text);
        textBytes_ += text.size() * (cell.last - cell.first + 1);
        covered = cell.last;
        pos = cell.next;
      }
    }
    handedRows_ = static_cast<std::uint32_t>(last);
  }
  // clear keeps the capacity for the next batch, unlike the swap in Finish.
  bytes_.clear();
  rows_.clear();
}

std::size_t TSheetCells::FindRow(std::uint32_t row) const {
  const auto covers = [&](std::size_t i) {
    // Subtracting instead of adding keeps the test from overflowing; an entry at row 4 with repeat
    // 3 covers rows 4, 5 and 6.
    return i < rows_.size() && rows_[i].row <= row && row - rows_[i].row < rows_[i].repeat;
  };
  // The cursor's entry and the one after it are tried first, which serves reading row after row
  // without a search.
  if (cursor_.rowIndex != SIZE_MAX) {
    if (covers(cursor_.rowIndex)) return cursor_.rowIndex;
    if (covers(cursor_.rowIndex + 1)) return cursor_.rowIndex + 1;
  }
  // Otherwise a binary search finds the last entry starting at or before row, and SIZE_MAX means
  // no entry covers it.
  auto it = std::upper_bound(rows_.begin(), rows_.end(), row,
                             [](std::uint32_t r, const Row& entry) { return r < entry.row; });
  if (it == rows_.begin()) return SIZE_MAX;
  const std::size_t i = static_cast<std::size_t>(it - rows_.begin()) - 1;
  return covers(i) ? i : SIZE_MAX;
}

std::u16string TSheetCells::CellText(std::uint32_t row, std::uint32_t column) const {
  const std::size_t r = FindRow(row);
  if (r == SIZE_MAX) return {};
  const std::uint64_t end = r + 1 < rows_.size() ? rows_[r + 1].offset : bytes_.size();
  std::uint64_t pos = rows_[r].offset;
  std::uint32_t covered = 0;
  // A column to the right of the cursor's coverage in the same entry resumes from the cursor; any
  // other column decodes from the row's start.
  if (cursor_.rowIndex == r && column > cursor_.covered) {
    pos = cursor_.offset;
    covered = cursor_.covered;
  }
  while (pos < end) {
    const TDecoded cell = Decode(bytes_, pos, covered);
    if (column < cell.first) break;
    if (column <= cell.last) {
      // The cursor keeps this cell's own offset and the coverage before it, so the same cell or
      // any later one can be reached again from there.
      cursor_ = Cursor{r, pos, covered};
      return Text(cell.tagAt);
    }
    covered = cell.last;
    pos = cell.next;
  }
  // A column with no cell reads as empty text, and the cursor stays where the search ended.
  cursor_ = Cursor{r, pos, covered};
  return {};
}

// Lists every column that holds a cell in the row, once for each column a repeated cell covers.
// Gaps are left out, and a row no entry covers gives an empty list.
void TSheetCells::ValueColumns(std::uint32_t row, std::vector<int>& columns) const {
  columns.clear();
  const std::size_t r = FindRow(row);
  if (r == SIZE_MAX) return;
  const std::uint64_t end = r + 1 < rows_.size() ? rows_[r + 1].offset : bytes_.size();
  std::uint32_t covered = 0;
  for (std::uint64_t pos = rows_[r].offset; pos < end;) {
    const TDecoded cell = Decode(bytes_, pos, covered);
    for (std::uint32_t c = cell.first; c <= cell.last; ++c) columns.push_back(static_cast<int>(c));
    covered = cell.last;
    pos = cell.next;
  }
}

// `offset` is that of the cell's tag; the value follows it (and its repeat count).
std::u16string TSheetCells::Text(std::uint64_t offset) const {
  const auto tag = static_cast<std::uint8_t>(bytes_[offset]);
  std::uint64_t pos = offset + 1;
  if ((tag & kRepeated) != 0) GetVarint(bytes_, pos);
  const auto kind = static_cast<TNumberKind>((tag >> kKindShift) & kKindMask);
  switch (tag & kTypeMask) {
    case kDouble: {
      double value;
      std::memcpy(&value, bytes_.data() + pos, sizeof value);
      // Numbers whose kind is not kNumber are shown through SerialDayText.
      return kind == TNumberKind::kNumber ? platform::FloatToText(value)
                                          : SerialDayText(value, kind);
    }
    case kInteger: {
      const std::uint64_t z = GetVarint(bytes_, pos);
      // Undoes the zigzag: a z of 5 gives 2 ^ -1, which is -3.
      const auto integer = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
      if (kind == TNumberKind::kNumber && integer > -kPlainInteger && integer < kPlainInteger) {
        // What FloatToText gives for these, without its rounding to fifteen digits.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, integer).ptr;
        return std::u16string(digits, end);
      }
      const auto value = static_cast<double>(integer);
      return kind == TNumberKind::kNumber ? platform::FloatToText(value)
                                          : SerialDayText(value, kind);
    }
    case kPooled:
      return platform::FromUtf8(pool_->Get(GetVarint(bytes_, pos)));
    case kText: {
      const std::uint64_t size = GetVarint(bytes_, pos);
      return platform::FromUtf8(std::string_view(bytes_).substr(pos, size));
    }
    // These texts are 5 and 4 bytes long, the counts TextBytesAtLeast reports for them.
    case kFalse:
      return u"False";
    case kTrue:
      return u"True";
    default:
      return {};
  }
}

// Text and pooled cells come back as views of the stream or the pool, with no copy. Plain integers
// are formatted into buffer, and anything else goes through Text and back to UTF-8, also into
// buffer. The result holds only until buffer or the stream changes.
std::string_view TSheetCells::Utf8(std::uint64_t offset, std::string& buffer) const {
  const auto tag = static_cast<std::uint8_t>(bytes_[offset]);
  std::uint64_t pos = offset + 1;
  if ((tag & kRepeated) != 0) GetVarint(bytes_, pos);
  switch (tag & kTypeMask) {
    case kPooled:
      return pool_->Get(GetVarint(bytes_, pos));
    case kText: {
      const std::uint64_t size = GetVarint(bytes_, pos);
      return std::string_view(bytes_).substr(pos, size);
    }
    case kInteger:
      // Only the kNumber kind takes the direct path; other kinds fall through to Text.
      if (((tag >> kKindShift) & kKindMask) == static_cast<std::uint8_t>(TNumberKind::kNumber)) {
        std::uint64_t at = pos;
        const std::uint64_t z = GetVarint(bytes_, at);
        const auto integer = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
        if (integer > -kPlainInteger && integer < kPlainInteger) {
          buffer.resize(24);
          const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), integer).ptr;
          buffer.resize(static_cast<std::size_t>(end - buffer.data()));
          return buffer;
        }
      }
      break;
    default:
      break;
  }
  buffer = platform::ToUtf8Lossless(Text(offset));
  return buffer;
}

// A lower bound on the text a cell shows, used for the totals and the limit checks. It is exact
// for text, pooled cells and booleans, and one byte for any number.
std::uint64_t TSheetCells::TextBytesAtLeast(std::uint64_t offset) const {
  const auto tag = static_cast<std::uint8_t>(bytes_[offset]);
  std::uint64_t pos = offset + 1;
  if ((tag & kRepeated) != 0) GetVarint(bytes_, pos);
  switch (tag & kTypeMask) {
    case kPooled:
      return pool_->Get(GetVarint(bytes_, pos)).size();
    case kText:
      return GetVarint(bytes_, pos);
    case kFalse:
      return 5;
    case kTrue:
      return 4;
    default:
      return 1;
  }
}

// Counts capacity, so room reserved but unused is included; the pool is not counted.
std::size_t TSheetCells::MemoryUsed() const noexcept {
  return bytes_.capacity() + rows_.capacity() * sizeof(Row);
}

}  // namespace zd

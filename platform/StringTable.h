#pragma once
// The string table: an ordered list of rows, each an ordered list of texts.
//
// A million-row table must fit in little more than the size of its file, so values are
// not separate strings. All text lies in one byte buffer in UTF-8 (a text file read as
// UTF-8 is its own buffer, parsed in place); a value is the bytes between the end of the
// value before it and its own end, so each costs one 4-byte end, and a row is a small
// record of where its ends are. An end is kept as 4 bytes above a 64-bit base shared by
// a block of ends, so the text may pass 4 GiB while a value still costs 4 bytes. Rows can also be
// longer than the values stored for them: the missing values read as empty, which makes padding a
// table to its widest row free.
//
// The text is kept losslessly: a lone surrogate from a UTF-16 source takes the three
// bytes a character of its number would (see platform::ToUtf8Lossless), so it reads back
// as it came. A table's text is limited only by memory; its values may number up to 4
// billion, past which ETableTooLarge refuses it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/failure.h"
#include "platform/pagearray.h"

namespace zd {

// A failure with the sentence for the user; the detail, when given, names the sizes that
// passed the limits, for whoever looks into the file.
class ETableTooLarge : public platform::EFailure {
 public:
  explicit ETableTooLarge(std::u16string detail = {});
};

class TStringTable {
  struct Row;

 public:
  // Rows taken out of a table by TakeRows, to be put back by PutBackRows. Their values
  // stay in the table's own storage, which keeps them for as long as the table is not
  // cleared or assigned; what this holds is each row's place and its reference into
  // that storage, so taking rows out and putting them back copies no text.
  class TRemovedRows {
   public:
    std::size_t Count() const noexcept { return places_.size(); }
    // Where the row was in the table just before it was taken out; ascending.
    std::size_t Place(std::size_t i) const noexcept { return places_[i]; }
    const std::vector<std::size_t>& Places() const noexcept { return places_; }
    // False once the rows are back in their table: only their places are left.
    bool HoldsRows() const noexcept { return rows_.size() == places_.size() && !places_.empty(); }
    std::size_t MemoryBytes() const noexcept {
      return places_.capacity() * sizeof(std::size_t) + rows_.capacity() * sizeof(Row);
    }

   private:
    friend class TStringTable;
    std::vector<std::size_t> places_;
    std::vector<Row> rows_;
    std::uint64_t store_ = 0;  // the storage the rows refer to
  };

  // The most text a workbook sheet is read into, in bytes of its UTF-8 form: repeated
  // cells can expand a small file past any memory, so the workbook readers stop here
  // before expanding them. The table itself takes more.
  static constexpr std::size_t kMaxTextBytes = UINT32_MAX;

  TStringTable() = default;
  TStringTable(std::initializer_list<std::initializer_list<std::u16string_view>> rows);
  TStringTable(TStringTable&& other) noexcept;
  TStringTable& operator=(TStringTable&& other) noexcept;
  TStringTable(const TStringTable& other);
  TStringTable& operator=(const TStringTable& other);

  // Zero rows; all memory is released.
  void Clear();

  std::size_t RowCount() const noexcept { return rows_.size(); }
  // Grows with rows of no values, or cuts rows off the end.
  void SetRowCount(std::size_t rows);
  void AppendRow() { rows_.push_back(Row{}); }
  // Room for `rows` rows and `values` values in all, so that bulk building does not
  // reallocate: a reallocation holds the old and the new storage at once.
  void Reserve(std::size_t rows, std::size_t values);
  // Room for `bytes` more bytes of text copied in, for bulk building that can only guess
  // its size: room that is never written takes no memory.
  void ReserveText(std::size_t bytes) { GrowText(bytes); }

  std::size_t RowLength(std::size_t row) const noexcept { return LengthOf(rows_[row]); }
  // The row's values from this one on are empty (padding to the widest row stores none):
  // a walk over what a row holds stops here, so that a table of one wide row and many
  // short ones costs what it stores, not rows times the widest row.
  std::size_t StoredLength(std::size_t row) const noexcept { return StoredOf(rows_[row]); }
  // Grows with empty values, or cuts values off the end of the row.
  void SetRowLength(std::size_t row, std::size_t length);

  // The value's bytes, in the lossless UTF-8 form; valid until the table changes.
  std::string_view Utf8(std::size_t row, std::size_t col) const noexcept {
    return ValueOf(rows_[row], col);
  }
  // The value decoded into `buffer` (replacing what it held); the view is of `buffer`.
  std::u16string_view Text(std::size_t row, std::size_t col, std::u16string& buffer) const;
  // The value decoded and appended to `out`.
  void AppendText(std::size_t row, std::size_t col, std::u16string& out) const;
  // A copy of the value, for tests and small tables.
  std::u16string Value(std::size_t row, std::size_t col) const;

  // The value must already exist (col < RowLength(row)); the text is copied.
  void Set(std::size_t row, std::size_t col, std::u16string_view value);
  // Appends one value at the end of the row; the text is copied.
  void Append(std::size_t row, std::u16string_view value);
  // The same for a value already in the lossless UTF-8 form.
  void AppendUtf8(std::size_t row, std::string_view value);

  // Bulk building without copying. AdoptText makes `bytes` (lossless UTF-8, `size` bytes
  // used) the table's text, which must have none yet, and gives it back for writing;
  // AppendRef then appends the value at [begin, end) of it (the caller may have
  // rewritten the text in place first). A table that was given no text of its own takes
  // such offsets too: they then refer to the text of the table it is appended to by
  // AppendRows.
  char* AdoptText(std::unique_ptr<char[]> bytes, std::size_t size);
  void AppendRef(std::size_t row, std::size_t begin, std::size_t end) {
    Row& r = rows_[row];
    // The common case when a table is built row after row: the row's values are the
    // last ones stored and the new value follows the last one in the text. Such a row
    // has all its values stored, so its counts are just that number.
    if (r.counts < kWide - 1 &&
        (r.counts == 0 ? ends_.size() < kMaxOffset
                       : r.first + r.counts == ends_.size() && ends_.back() == begin)) {
      if (r.counts == 0) {
        if (ends_.empty() || ends_.back() != begin) ends_.push_back(begin);
        r.first = static_cast<Offset>(ends_.size());
      }
      ends_.push_back(end);
      ++r.counts;
      return;
    }
    AppendRefSlow(row, begin, end);
  }
  // Gives back the text's pages that no value uses, [begin, end) of it, to the system
  // (each part of the text at most once).
  void ReleaseText(std::size_t begin, std::size_t end);
  // Gives back what bulk building took and did not use: the text from `textUsed` on,
  // which holds no value, the room for text past it, and the spare room for value ends
  // and rows. Nothing is copied.
  void ShrinkToFit(std::size_t textUsed);
  // Whether some value may hold the lossless form of a lone surrogate.
  bool HoldsSurrogateForms() const noexcept { return surrogateForms_; }
  void NoteSurrogateForms() noexcept { surrogateForms_ = true; }

  // Moves every row of `other` to the end of this table, leaving `other` empty. When
  // `other` has text of its own it is appended to this table's; otherwise its values
  // lie in this table's text.
  void AppendRows(TStringTable&& other);

  // Removes the rows whose flag is set (flags.size() == RowCount()), keeping the order
  // of the rest, in one pass.
  void EraseRows(const std::vector<bool>& remove);
  void EraseRow(std::size_t row);

  // Takes the rows at these places (ascending, each below RowCount()) out of the table,
  // keeping the order of the rest, in one pass. Throws std::out_of_range, changing
  // nothing, when the places are not such.
  TRemovedRows TakeRows(std::vector<std::size_t> places);
  // Puts rows taken out of this table back where they were, in one pass; the table must
  // have the rows it had right after they were taken out. Afterwards `rows` holds only
  // their places. False, changing nothing, when the rows do not belong here (the table
  // was cleared or assigned since, or they are back already).
  bool PutBackRows(TRemovedRows& rows);
  // The values of a row taken out of this table and not put back.
  std::size_t RemovedRowLength(const TRemovedRows& rows, std::size_t i) const noexcept;
  std::string_view RemovedUtf8(const TRemovedRows& rows, std::size_t i,
                               std::size_t col) const noexcept;
  std::u16string RemovedValue(const TRemovedRows& rows, std::size_t i, std::size_t col) const;
  // What one row costs in memory: its entry, its value ends and its texts.
  std::size_t RowMemoryBytes(std::size_t row) const noexcept;
  // What the whole table holds in memory: text, value ends and rows.
  std::size_t MemoryBytes() const noexcept;

  // Copies, for tests and small tables.
  std::vector<std::u16string> RowValues(std::size_t row) const;
  std::vector<std::vector<std::u16string>> ToVectors() const;

  friend bool operator==(const TStringTable& a, const TStringTable& b);

 private:
  using Offset = std::uint32_t;
  static constexpr std::size_t kMaxOffset = UINT32_MAX;
  // A row's values are ends_[first, first + stored), and ends_[first - 1] is where its
  // first value starts: rows built one after another share that entry with the end of
  // the row before, so a row costs this record and one end per value. A row may be
  // longer than what it stores (the rest reads as empty). Both counts fit the record
  // itself as `stored | (length - stored) << 16` unless the row stores kWide values or
  // more or lacks more than 0xFFFF; such a wide row has the low half kWide and its
  // counts in wide_, by `first`. A wide row that stores nothing gets an `first` of its
  // own, so that the key is its alone.
  struct Row {
    Offset first = 0;
    Offset counts = 0;
  };
  struct WideCounts {
    Offset stored = 0;
    Offset length = 0;
  };
  static constexpr Offset kWide = 0xFFFF;

  // The values' ends in the text. Each block of kBlock ends shares a 64-bit base and
  // keeps 4 bytes above it: the text grows past 4 GiB while an end stays 4 bytes (the
  // bases add 8 bytes per 256 ends). A block's base lies 2 GiB below its first end,
  // so its ends may step back from there as far as they may go forward.
  class TEnds {
   public:
    std::size_t size() const noexcept { return low_.size(); }
    bool empty() const noexcept { return low_.empty(); }
    std::size_t capacity() const noexcept { return low_.capacity(); }
    std::size_t MemoryBytes() const noexcept {
      return low_.capacity() * sizeof(Offset) + bases_.capacity() * sizeof(std::uint64_t);
    }
    std::size_t operator[](std::size_t i) const noexcept {
      return static_cast<std::size_t>(bases_[i >> kBlockBits]) + low_[i];
    }
    std::size_t back() const noexcept { return (*this)[low_.size() - 1]; }
    void push_back(std::size_t end) {
      if ((low_.size() & (kBlock - 1)) == 0) bases_.push_back(end > kHalf ? end - kHalf : 0);
      const std::uint64_t base = bases_.back();
      if (end < base || end - base > kMaxOffset) {
        if ((low_.size() & (kBlock - 1)) == 0) bases_.pop_back();
        throw ETableTooLarge();
      }
      low_.push_back(static_cast<Offset>(end - base));
    }
    void reserve(std::size_t count) {
      low_.reserve(count);
      bases_.reserve((count + kBlock - 1) / kBlock);
    }
    void clear() noexcept {
      low_.clear();
      bases_.clear();
      bases_.shrink_to_fit();
    }
    void ShrinkToFit() {
      low_.ShrinkToFit();
      bases_.shrink_to_fit();
    }

   private:
    static constexpr std::size_t kBlockBits = 8;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kHalf = std::size_t{1} << 31;
    platform::TPageArray<Offset> low_;
    std::vector<std::uint64_t> bases_;
  };

  static std::uint64_t NewStoreId();

  static bool IsWide(const Row& r) noexcept { return (r.counts & 0xFFFF) == kWide; }
  std::size_t StoredOf(const Row& r) const noexcept {
    return IsWide(r) ? WideOf(r).stored : r.counts & 0xFFFF;
  }
  std::size_t LengthOf(const Row& r) const noexcept {
    return IsWide(r) ? WideOf(r).length : (r.counts & 0xFFFF) + (r.counts >> 16);
  }
  WideCounts WideOf(const Row& r) const noexcept;
  // Gives the row these values, ends_[first, first + stored), and this length.
  void SetRow(Row& r, std::size_t first, std::size_t stored, std::size_t length);

  std::string_view ValueOf(const Row& r, std::size_t col) const noexcept {
    if (col >= StoredOf(r)) return {};
    const std::size_t begin = ends_[r.first + col - 1];
    return {bytes_.get() + begin, ends_[r.first + col] - begin};
  }
  // Room for `more` bytes at the end of the text.
  void GrowText(std::size_t more);
  void AppendRefSlow(std::size_t row, std::size_t begin, std::size_t end);
  // Rewrites the row's values at the end of the text and of ends_, `length` of them,
  // the one at `col` (if below `length`) replaced by `value`.
  void RewriteRow(std::size_t row, std::size_t length, std::size_t col, std::string_view value);

  platform::TPageArray<Row> rows_;
  TEnds ends_;
  std::unordered_map<Offset, WideCounts> wide_;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;      // bytes of text in use
  std::size_t capacity_ = 0;  // bytes of text held; past them the pages went back
  std::size_t released_ = 0;  // bytes of whole pages below capacity_ given back
  bool ownText_ = false;      // the text is this table's own, not that of a table it joins
  bool surrogateForms_ = false;
  // Names the storage above; a new one after Clear and assignments, so that rows taken
  // out earlier are never put back into storage that no longer holds their values.
  std::uint64_t storeId_ = NewStoreId();
};

using TArrayOfString = std::vector<std::u16string>;

}  // namespace zd

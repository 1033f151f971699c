#pragma once
// TDbf: the reader through which one table is read. Opens the table by folder and file
// name, gives the field list, counts the records not marked deleted, walks them in the
// order they are stored, and gives the text of each field of the current record.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/dbf_cursor.h"
#include "dbf/dbf_dbffile.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_lang.h"

namespace zd::dbf {

class TDbf {
 public:
  TDbf();
  ~TDbf();
  TDbf(const TDbf&) = delete;
  TDbf& operator=(const TDbf&) = delete;

  // The table's folder, kept with a trailing separator. A relative folder (the empty
  // one included) counts from the folder of the program's executable.
  const std::u16string& FilePath() const noexcept { return filePath_; }
  void SetFilePath(std::u16string_view path);
  // The file name with its extension; a name that carries a folder sets FilePath too.
  const std::u16string& TableName() const noexcept { return tableName_; }
  void SetTableName(std::u16string_view name);
  // The full path the table is opened from.
  std::u16string AbsoluteTablePath() const;

  bool ShowDeleted() const noexcept { return showDeleted_; }
  void SetShowDeleted(bool on) noexcept { showDeleted_ = on; }

  bool Active() const noexcept { return active_; }
  // Opens the table and makes the first visited record current. Does nothing when open.
  void Open();
  // Does nothing when closed.
  void Close();

  // Null while closed.
  TDbfFieldDefs* FieldDefs() noexcept { return active_ ? &dbfFile_->FieldDefs() : nullptr; }
  TDbfFile* DbfFile() noexcept { return dbfFile_.get(); }
  int FieldCount() const noexcept { return active_ ? dbfFile_->FieldDefs().Count() : 0; }
  int TableLevel() const noexcept { return active_ ? dbfFile_->TableLevel() : 0; }

  // The code page the character data is read in; can be set after opening.
  CodePage TableCodePage() const noexcept { return active_ ? dbfFile_->UseCodePage() : 0; }
  void SetTableCodePage(CodePage codePage);

  std::int32_t FileRecordCount();
  // The records First and Next will visit; 0 while closed.
  std::int32_t LiveRecordCount();
  void First();
  void Next();
  bool Eof() const noexcept { return eof_; }
  // The number of the current record, -1 when there is none.
  std::int32_t RecordNumber() const noexcept { return currentNumber_; }

  // The text of field j (0-based) of the current record; the empty text when there is
  // no current record or the value is absent.
  std::u16string FieldText(int j);
  // The same text appended to out: lets a caller reuse one buffer for every value.
  void AppendFieldText(int j, std::u16string& out);

  // How many bytes of memo contents the table may hand out in all: a few times what its
  // files hold, and a fixed allowance. Past it a field's text fails: the memo file is
  // damaged.
  static constexpr std::int64_t kMemoBudgetFactor = 4;
  static constexpr std::int64_t kMemoBudgetAllowance = 16 << 20;
  std::int64_t MemoBudget() const noexcept { return memoBudget_; }

 private:
  enum class TFetch { kFound, kEnd, kError };
  struct TMemoSlot {
    std::int64_t block = 0;  // 0: nothing kept
    std::string contents;
  };

  TFetch FetchNext(std::vector<std::uint8_t>& buffer, std::int32_t& number);
  void RenameDuplicates();
  const TTextDecoder& TableDecoder();
  const std::string& MemoContents(int j, std::string_view bytes);
  std::int64_t MemoBlockNumber(int j, std::string_view bytes) const;
  std::int64_t NextMemoStart(std::int64_t block);
  std::string_view VariableValue(const TDbfFieldDef& def, std::string_view bytes) const;
  void AppendDate(std::int64_t year, int month, int day, std::u16string& out);
  void AppendDateTime(std::int64_t day, std::int64_t milliseconds, std::u16string& out);
  void AppendTextRule(const TDbfFieldDef& def, std::string_view bytes, std::u16string& out);
  void AppendBinaryStamp(bool julian, std::string_view bytes, std::u16string& out);
  bool AppendDigitStamp(std::string_view bytes, std::u16string& out);

  std::u16string filePath_;
  std::u16string tableName_;
  bool showDeleted_ = false;
  bool active_ = false;
  bool eof_ = true;
  std::unique_ptr<TDbfFile> dbfFile_;
  std::unique_ptr<TDbfCursor> cursor_;
  std::vector<std::uint8_t> current_;
  std::vector<std::uint8_t> scratch_;
  std::int32_t currentNumber_ = -1;
  std::vector<TMemoSlot> memoSlots_;
  // Memo bytes handed out since opening, and how many the table's files can account
  // for: records of a damaged table that all point at one large memo would otherwise
  // make a text many times the size of the files.
  std::int64_t memoBytesOut_ = 0;
  std::int64_t memoBudget_ = 0;
  // Block numbers where the table's memos start, sorted; read when first needed.
  std::vector<std::int64_t> memoStarts_;
  bool memoStartsRead_ = false;
  TTextDecoder tableDecoder_;
  TTextDecoder ansiDecoder_;
  bool tableDecoderReady_ = false;
  // Dates repeat a lot in real tables; formatting each through the locale once keeps
  // a million-record import fast. A slot per day number modulo kDateSlots: the dates of
  // any 89 years (birth dates, a register's history) never push each other out.
  // Slots are small so that the table stays in the cache while the import streams the
  // values through memory: a text is kept when its characters are all below U+0100.
  struct TDateText {
    std::int32_t day = 0;  // DaysFromCivil of the date kept; 0 for none
    std::uint8_t length = 0;
    char text[11];
  };
  static constexpr std::size_t kDateSlots = 1 << 15;
  std::vector<TDateText> dateTexts_;
};

}  // namespace zd::dbf

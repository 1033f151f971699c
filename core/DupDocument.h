#pragma once
// The document: the table the user works on, its columns and records with their display
// and marking state, and every operation behind the window's commands (opening, key
// columns and detection, the one-record view, deletion, saving). It knows nothing of the
// window toolkit: what it needs of a window goes through TDupDocumentHost.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/DetectionOptions.h"
#include "core/RemovedRecords.h"
#include "platform/FileUtilsEx.h"
#include "platform/StringTable.h"
#include "platform/files.h"

namespace zd {

struct TTextImportInfo;

// What the document asks of the window. The window implements it; tests fake it; the
// command-line front end implements it without a window.
class TDupDocumentHost {
 public:
  virtual ~TDupDocumentHost() = default;
  // A modal message box with one confirmation button, titled with the application title.
  virtual void ShowMessage(const std::u16string& text) = 0;
  // The wait cursor on or off. Calls nest: each `true` is matched by a `false`.
  virtual void SetWaitCursor(bool on) = 0;
  // Let pending window events through once, so that the status texts are painted. User
  // input must not reach the document while an operation runs.
  virtual void ProcessMessages() = 0;
  // Suspend and resume repainting of the table view around bulk changes. Calls nest; at
  // the outermost EndUpdate the view shows the document as it now is.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SetWindowTitle(const std::u16string& title) = 0;
  // Scroll so that the record is on screen: the least movement, no centring, no
  // sideways scrolling.
  virtual void ScrollIntoView(std::size_t record) = 0;
  // Clear the view's selection.
  virtual void ClearSelection() = 0;
};

// The two encodings a table is saved in.
enum class TSaveEncoding {
  kUtf8,  // with its byte order mark
  kAnsi,  // the system's ANSI code page, no mark
};

// The kinds of file a table is saved as. Delimited text goes with its encoding
// (TSaveEncoding); the others carry their own.
enum class TSaveFormat {
  kCsv,
  kXlsx,
  kOds,
  kDbf,         // the DBF source's records copied, the removed ones left out
  kDbfFlagged,  // every record of the DBF source, the removed ones marked deleted
};

bool IsDbfFormat(TSaveFormat format);

// The format a file name asks for by its extension (.csv and .txt, .xlsx, .ods, .dbf
// with the way removed records go), nullopt for any other.
std::optional<TSaveFormat> SaveFormatOfFileName(std::u16string_view fileName,
                                                TSaveFormat dbfFormat = TSaveFormat::kDbf);

// Values that the ANSI code page cannot hold whole.
struct TAnsiLoss {
  std::size_t Values = 0;
  std::u16string Example;  // the first such value
};

// How a delimited text file was written, so that saving it in place keeps it so.
struct TTextFileFormat {
  TTextEncoding Encoding = TTextEncoding::kUtf8;
  bool ByteOrderMark = true;
  char16_t Separator = u';';
  char16_t Quote = u'"';  // 0: values were not quoted
  bool CrLf = true;       // else a bare LF
  friend bool operator==(const TTextFileFormat&, const TTextFileFormat&) = default;
};

struct TRecordEntry {
  bool Visible = true;
  bool Checked = false;
  bool Grouped = false;
};

inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;

// What detection found, per record: its group (records whose keys compare equal share
// it; kNoGroup for a record left out for its empty key) and its key text (equal numbers:
// identical texts). A group of one is a record without duplicates. Enough to mark the
// records again without building their keys.
struct TGrouping {
  std::vector<std::uint32_t> GroupOf;
  std::vector<std::uint32_t> TextOf;
  // With typos tolerated, per record: 1 when it is in its group only as a look-alike (no
  // other member's key equals its own). Empty otherwise, and then the marking is the
  // one without typos.
  std::vector<std::uint8_t> Similar;
};

struct TColumn {
  std::u16string Text;
  int Width = 112;  // pixels
};

class TDupDocument {
 public:
  explicit TDupDocument(TDupDocumentHost& host);

  // ---- Options the window supplies (plain values; setting one runs nothing) ----
  std::u16string Separator = u";";
  std::u16string Quote = u"\"";
  bool Utf8 = false;
  int Sheet = 1;
  bool HasHeader = true;
  // Its key columns change through AddKeyColumns and RemoveKeyColumn, which run detection.
  TDetectionOptions Detection;

  // ---- State ----
  const TStringTable& Table() const { return table_; }
  const std::u16string& PathText() const { return pathText_; }
  // The line the window shows above the grid: the path, and for a workbook the sheet read
  // ("… — list 2: Faktury"), or what is wrong with its number.
  std::u16string PathLine() const;
  // The names of the opened workbook's sheets (empty for other files).
  const std::vector<std::u16string>& SheetNames() const { return sheetNames_; }
  const std::vector<TColumn>& Columns() const { return columns_; }
  const std::vector<TRecordEntry>& Records() const { return records_; }
  const std::vector<TKeyColumn>& KeyColumns() const { return Detection.KeyColumns; }
  bool DupDisplay() const { return dupDisplay_; }
  bool OneDup() const { return oneDup_; }
  const std::u16string& CountText() const { return countText_; }
  const std::u16string& DupsText() const { return dupsText_; }
  const std::u16string& ProgressText() const { return progressText_; }
  // True from a successful open until another file replaces the table.
  bool HasFile() const { return hasFile_; }

  // The figures behind the status texts. Groups and duplicates are those of the last
  // detection (0 with the duplicate display off); the records to delete are the shown
  // and checked ones, counted when asked.
  std::size_t GroupCount() const { return groupSizes_.size(); }
  // Groups with a member that is there only as a look-alike (0 without typos).
  std::size_t SimilarGroupCount() const;
  // Whether a grouped record is in its group only as a look-alike.
  bool IsSimilar(std::size_t record) const;
  // Whether group n (numbered from 1) has such a member.
  bool GroupHasSimilar(std::uint32_t group) const {
    return group >= 1 && group <= similarGroups_.size() && similarGroups_[group - 1] != 0;
  }
  std::size_t DuplicateCount() const { return duplicateCount_; }
  std::size_t ToDeleteCount() const;

  // The view's cursor. The window sets it when the user moves; the document moves it too.
  std::optional<std::size_t> FocusedRecord() const { return focusedRecord_; }
  std::size_t FocusedColumn() const { return focusedColumn_; }
  void SetFocus(std::optional<std::size_t> record, std::size_t column);

  // Text of a cell: column 0 is the record number ("1."), column j the value j-1.
  std::u16string CellText(std::size_t record, std::size_t column) const;
  // Row of the string table that holds a record.
  std::size_t RowOfRecord(std::size_t record) const { return HasHeader ? record + 1 : record; }

  // ---- Opening ----
  // With `sniffSeparator` (a file the user opens, not a reopen after an option changed),
  // a text table whose first record lacks the separator is split at the one it seems to
  // use, and Separator changes to that one. The file is read aside first: only a table
  // that was read replaces the document, so a failure (shown through the host) leaves the
  // document, its marks, view and undo history as they were. The result says whether the
  // table was read.
  bool OpenFile(const std::u16string& path, bool sniffSeparator = false);
  // Control characters the text reader left out of the opened table (0 for other files).
  std::size_t DroppedControls() const { return droppedControls_; }
  // For a table read from a delimited text file, how that file was written; none for
  // other files, which saving cannot write back.
  const std::optional<TTextFileFormat>& TextFormat() const { return textFormat_; }
  // A change of separator, quote text, sheet number or the UTF-8 option.
  void Reopen();
  // Back to the document of the start: no file, no table, nothing to undo.
  void CloseFile();
  // A change of the header option (set HasHeader first).
  void HeaderChanged();
  void ClearTable();
  void BuildColumns();
  void FillRecords();
  void UpdateCounts();

  // ---- Key columns and detection ----
  void AddKeyColumn();  // the focused column
  // Several columns at once (view column numbers, 1 for the first value), as if the user
  // had added them one after another, with a single detection run at the end. Numbers
  // that name no value column and columns already in the list are skipped.
  void AddKeyColumns(const std::vector<std::size_t>& columns);
  void RemoveKeyColumn(std::size_t index);  // index in KeyColumns()
  void ToggleDupDisplay();
  void OptionsChanged();  // ignore case, ignore empty or a matching option clicked
  // Keep changed: the check marks of the groups are set anew, nothing else changes.
  void KeepChanged();
  bool DupEnabled() const { return !Detection.KeyColumns.empty(); }
  void FindDuplicates();
  // With the duplicate display on, each record's group numbered from 1 in the order of
  // the groups' first members (0: in no group), and the size of group n at n - 1. Empty
  // with the display off.
  const std::vector<std::uint32_t>& GroupNumbers() const { return groupNumbers_; }
  const std::vector<std::uint32_t>& GroupSizes() const { return groupSizes_; }

  // ---- Reviewing the groups ----
  // The first member (in record order) of the record's group; none outside groups.
  std::optional<std::size_t> GroupFirstMember(std::size_t record) const;
  // For a key column's cell (column as in CellText) of a member of a group with
  // look-alikes, other than the group's first member: per UTF-16 unit of the cell's
  // text, 1 where it differs from the first member's value (letter case aside when it is
  // ignored). Empty otherwise.
  std::vector<std::uint8_t> TypoDifferences(std::size_t record, std::size_t column) const;
  // "Ponechat tento záznam": the record unchecked, every other member of its group checked.
  void KeepOnlyRecord(std::size_t record);
  // "Toto nejsou zdvojky": every member of the record's group unchecked.
  void UncheckGroup(std::size_t record);

  // ---- One-record view ----
  // Any change of the check box, by the user or by the program.
  void SetOneDup(bool on);
  void ShowRecordDuplicates(bool on);

  // ---- Check marks, deletion, saving ----
  void SetChecked(std::size_t record, bool checked);
  // Groups of duplicates whose every member is checked and on show, so that deleting
  // would take the whole group out of the list; with an example record of the first.
  struct TWholeGroups {
    std::size_t Count = 0;
    std::size_t Example = 0;  // a record of the first such group
  };
  TWholeGroups WholeGroupsToDelete() const;
  // The key values of a record joined by ", ": how the user knows the group by.
  std::u16string KeyValuesText(std::size_t record) const;
  void DeleteCheckedRecords();
  // Saving needs a table read from a file: before the first open and after a failed one
  // there is nothing to save, and writing an empty file over a chosen one would lose it.
  bool SaveEnabled() const { return hasFile_; }
  // The file was decoded from Unicode: a UTF-8 or UTF-16 mark, the UTF-8 option, or
  // detected UTF-8.
  bool ReadAsUnicode() const { return readAsUnicode_; }
  // The file name the save dialog suggests.
  std::u16string SuggestedSaveName() const;
  // The name "Uložit jako…" suggests, without an extension: the source's name with
  // " (bez zdvojek)", so that the source is never overwritten by accident.
  std::u16string SuggestedSaveAsName() const;
  // The format of the source's own family: .xlsx for Excel workbooks, .ods, DBF for a
  // .dbf table, delimited text otherwise.
  TSaveFormat SourceSaveFormat() const;
  // The table came from a .dbf file whose records can be copied.
  bool FromDbf() const { return dbfSource_.has_value(); }
  // Saves in a format other than delimited text. A DBF save needs a DBF source and
  // leaves in `note` what the user must know of it (indexes left out), empty otherwise.
  // What a workbook cannot hold is refused before anything is written.
  platform::TResult SaveAs(const std::u16string& fileName, TSaveFormat format,
                           std::u16string* note = nullptr) const;
  platform::TResult SaveRemovedAs(const std::u16string& fileName, TSaveFormat format,
                                  std::u16string* note = nullptr) const;
  // The text that saving writes.
  std::u16string SaveText() const;
  // Writes SaveText() to the file in the encoding (PreferredSaveEncoding() when none is
  // given). On failure the file that was there is left as it was, and the result says
  // why.
  platform::TResult SaveToFile(const std::u16string& fileName) const;
  platform::TResult SaveToFile(const std::u16string& fileName, TSaveEncoding encoding) const;
  // Writes the table in the form given (in place: the form the file was read in).
  platform::TResult SaveToFile(const std::u16string& fileName, const TTextFileFormat& format) const;
  // How saving in the encoding writes the table: the options' separator and quote
  // character, CR LF, a mark for UTF-8.
  TTextFileFormat SaveFormat(TSaveEncoding encoding) const;
  // The table was written to the file in that form: the document is that file now (its
  // path, title and form), nothing is unsaved, and the result text says where it went.
  void SavedTo(const std::u16string& fileName, const TTextFileFormat& format);
  // The table was written to the file as a workbook or a DBF table: the document is that
  // file now and nothing is unsaved; the result text says where it went, and `note` what
  // the save left to tell.
  void SavedAs(const std::u16string& fileName, const std::u16string& note);
  // "UTF-8", "Windows-1250", "UTF-16 LE".
  static std::u16string EncodingName(const TTextFileFormat& format);
  // UTF-8 when the file was read as Unicode or some value holds a character the ANSI
  // code page lacks; the ANSI code page otherwise.
  TSaveEncoding PreferredSaveEncoding() const;
  // The values that saving in the ANSI code page would change (with `firstOnly`, the
  // count stops at the first).
  TAnsiLoss AnsiLoss(bool firstOnly = false) const;
  // The ANSI code page as users know it: "Windows-1250".
  static std::u16string AnsiEncodingName();
  // The records deleted since the file was opened, as the history holds them, in file
  // order after the header row (with the header option on); valid until the document
  // changes. Numbering them costs a sort: RemovedCount() only counts.
  TRemovedRecords Removed() const;
  std::size_t RemovedCount() const;
  // The text of the deleted records, in the order they had in the file, after the header
  // row when the header option is on; written like SaveText().
  std::u16string RemovedSaveText() const;
  // As PreferredSaveEncoding() and AnsiLoss(), for the text of the deleted records: the
  // choice of encoding is made for what the file will hold.
  TSaveEncoding PreferredRemovedSaveEncoding() const;
  TAnsiLoss RemovedAnsiLoss(bool firstOnly = false) const;
  platform::TResult SaveRemovedToFile(const std::u16string& fileName) const;
  platform::TResult SaveRemovedToFile(const std::u16string& fileName, TSaveEncoding encoding) const;
  // The table as it is now has been written to a file: the unsaved mark goes.
  void MarkSaved() { cleanLevel_ = DeletionDepth(); }
  // True while the table differs from the file it was read from or last saved to.
  bool Modified() const { return hasFile_ && cleanLevel_ != DeletionDepth(); }

  // ---- Undo and redo of deletions and of changes of the marks ----
  // Opening a file (and anything else that empties the table) forgets them. Each action
  // that replaces the marks (the key columns, a matching option, "Ponechat:", the
  // duplicate display, the header option) is one step, "Zpět: změna voleb porovnání",
  // that brings back the marks, options and view as they were.
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // "Zpět: odstranění 9 záznamů", or "Zpět" with nothing to undo; likewise "Znovu".
  std::u16string UndoText() const;
  std::u16string RedoText() const;
  // Puts the rows of the last deletion back where they were, with the records' marks,
  // the view and the counts as they were before it.
  void Undo();
  // Removes the same rows again, as the deletion did.
  void Redo();
  // What deletions have removed and undo has not put back, oldest deletion first. The
  // values of row i of an entry are Table().RemovedValue(*entry, i, col); its places
  // count in the table as it was just before that deletion.
  std::vector<const TStringTable::TRemovedRows*> DeletedRows() const;
  // What the last command did ("Odstraněno 9 záznamů."), until the next one clears it.
  const std::u16string& ResultText() const { return resultText_; }
  void ClearResultText() { resultText_.clear(); }
  // What a save left to tell (indexes not copied), shown like a command's result.
  void SetResultText(std::u16string text) { resultText_ = std::move(text); }
  // Memory the undo history holds, for measuring.
  std::size_t HistoryMemoryBytes() const;

 private:
  // The groups of the last detection, for a rerun on the same keys after a deletion: the
  // removal of records changes no other record's key, so the groups stay as they were.
  struct TGroupMemo {
    TGrouping Grouping;  // per record
    TDetectionOptions Detection;
    bool HasHeader = false;
    std::string Locale;
    std::size_t Rows = 0;  // of the string table the groups describe
    std::uint64_t Id = 0;  // one per detection run: group numbers of two runs differ
  };
  bool GroupMemoFits() const;
  // Marks the records from the memo's groups by the keep rule.
  void MarkFromMemo(bool checksOnly);
  void NumberGroups();
  // Non-empty values of each grouped record's row (0 for the others).
  std::vector<std::uint32_t> Completeness() const;

  // The saving of rows, of the table or of the removed records (TStringTable or
  // TRemovedRecords; instantiated where they are defined).
  // The delimited text of the rows, as saving writes it.
  template <class Rows>
  std::u16string SaveTextOf(const Rows& rows) const;
  // One row in the form given, its line end included, written into `buffer`.
  template <class Rows>
  std::u16string_view SaveLineOf(const Rows& rows, std::size_t row, const TTextFileFormat& format,
                                 std::u16string& buffer) const;
  // Writes the rows to the file one by one in the form given.
  template <class Rows>
  platform::TResult WriteSaved(const Rows& rows, const std::u16string& fileName,
                               const TTextFileFormat& format) const;
  // A deletion as the history keeps it: the rows it took out and, to show the table as
  // it was before, the records' flags and the view of that moment. A step that only
  // replaced the marks takes out no rows.
  // How the table was read: what a separator, quote, UTF-8 or sheet change reads anew.
  struct TReadChoice {
    std::u16string Separator, Quote;
    bool Utf8 = false;
    int Sheet = 1;
  };
  struct TDeletion {
    bool MarksOnly = false;
    // A marks step that read the file again: undo reads it as it was read before.
    std::optional<TReadChoice> Read;
    // A marks step's name in the menu when it is no option change.
    const char16_t* Name = nullptr;
    TStringTable::TRemovedRows Rows;
    // Per record, bit 0 Visible, bit 1 Checked, bit 2 Grouped; dropped once the entry is
    // old, after which undoing it runs detection instead.
    std::vector<std::uint8_t> Flags;
    // The groups and key texts the removed records had, when the detection's groups
    // fitted.
    std::vector<std::uint32_t> RemovedGroups;
    std::vector<std::uint32_t> RemovedTexts;
    std::uint64_t GroupMemoId = 0;  // the detection whose numbers these are
    TDetectionOptions Detection;
    bool DupDisplay = false;
    bool HasHeader = false;
    bool OneDup = false;
    std::optional<std::size_t> FocusedRecord;
    std::size_t FocusedColumn = 0;
    std::u16string CountText, DupsText;
    std::size_t DuplicateCount = 0;
  };
  TDeletion SnapshotForDeletion() const;
  // Takes the rows out, keeps the groups of the rest and records the deletion in the
  // history; a redo keeps what is left to redo.
  void TakeOutRows(std::vector<std::size_t> places, TDeletion deletion, bool isRedo);
  // The rows a deletion takes, from the last to the first, and the focused record that
  // stays in view, with the number of removed records before it.
  struct TRowsToDelete {
    std::vector<std::size_t> Places;
    std::optional<std::size_t> Remembered;
    std::size_t RemovedBeforeRemembered = 0;
  };
  // The checked records in view, with the progress shown on the way; an interrupted
  // walk leaves in `rows` what it has passed.
  void MarkRowsToDelete(TRowsToDelete& rows);
  // Takes the rows out as one deletion of the history; on failure the table is whole.
  void EraseRows(std::vector<std::size_t> places);
  // After rows went: the counts, detection and the one-record view, as after a deletion.
  void FinishRemoval(std::optional<std::size_t> remembered, std::size_t removedBeforeRemembered);
  bool SnapshotFits(const TDeletion& deletion) const;
  // False, changing nothing, when the groups of the detection cannot be brought back.
  bool RestoreSnapshot(TDeletion& deletion);
  void RestoreView(const TDeletion& step);
  void ClearHistory();
  // Undoable deletions in the history; what the clean level counts, since a change of the
  // marks leaves the table as the file has it.
  std::size_t DeletionDepth() const;
  // Runs an action that replaces the marks as one step of the history, when it changed
  // the marks, the options or the view; the status bar tells of hand-set marks it replaced.
  void ReplaceMarks(const std::function<void()>& action);
  // A review action's change of marks, as one step of the history under its name.
  void ChangeMarks(const char16_t* name, const std::function<void()>& change);
  void PushMarksStep(TDeletion before);
  // Undo or redo of a step that read the file again.
  void SwapReread(std::vector<TDeletion>& from, std::vector<TDeletion>& to);
  void ApplyReadChoice(const TReadChoice& choice);
  // Records whose check mark the user set otherwise than detection would.
  std::size_t HandSetMarks() const;
  // The marks, options and view of `step`, brought back by detection and its flags.
  void RestoreMarks(const TDeletion& step);
  // The marks, options and view of now, as a step of the history.
  TDeletion MarksStep() const;
  // Takes the last change of the marks from one list, puts the marks of now on the other.
  void SwapMarks(std::vector<TDeletion>& from, std::vector<TDeletion>& to);
  // Old steps keep what they change but not the records' flags.
  void DropOldFlags();

  // Records the string table holds under the current header option.
  std::size_t RecordCountOfTable() const;
  std::size_t VisibleCount() const;

  TDupDocumentHost& host_;
  TStringTable table_;
  std::u16string pathText_ = u"Soubor ...";
  std::vector<std::u16string> sheetNames_;
  std::optional<int> openedSheet_;  // the sheet number a workbook was opened with
  std::vector<TColumn> columns_;
  std::vector<TRecordEntry> records_;
  bool dupDisplay_ = false;
  bool oneDup_ = false;
  std::optional<std::size_t> focusedRecord_;
  std::size_t focusedColumn_ = 0;
  std::u16string countText_;
  std::u16string dupsText_;
  std::u16string progressText_;
  std::optional<TGroupMemo> groupMemo_;
  std::vector<std::uint32_t> groupNumbers_;
  std::vector<std::uint32_t> groupSizes_;
  std::vector<std::uint8_t> similarGroups_;  // per group number - 1
  // A .dbf source: the record number of each file row after row 0, and what the file
  // was when read, so that a save copies the very records that were read.
  struct TDbfSource {
    // The table's records are copied from, also once the document has been saved as
    // another file.
    std::u16string Path;
    std::vector<std::int32_t> Records;
    std::optional<platform::TFileStamp> Stamp;
  };
  std::optional<TDbfSource> dbfSource_;
  // A file as it was read, before it replaces the document.
  struct TReadFile {
    TStringTable Table;
    std::vector<std::u16string> SheetNames;
    std::optional<int> Sheet;  // a workbook's
    bool ReadAsUnicode = false;
    std::optional<std::u16string> Separator;  // found in the file
    std::optional<TTextFileFormat> TextFormat;
    std::optional<TDbfSource> DbfSource;
    std::size_t DroppedControls = 0;
    std::vector<std::u16string> Notes;
  };
  platform::TResult ReadFile(const std::u16string& path, bool sniffSeparator,
                             TReadFile& read) const;
  // What reading a text told: the separator found, its form for saving in place.
  void ReadTextInfo(const TTextImportInfo& info, TReadFile& read) const;
  // The document is the file now: its path and title follow.
  void BecomeFile(const std::u16string& fileName);

  // Writes the records whose file rows (from 1) `chosen` picks as a copy of the source.
  platform::TResult SaveDbfRows(const std::u16string& fileName, TSaveFormat format,
                                const std::vector<bool>& chosen, std::u16string* note) const;
  // The sheet name a workbook save gives: the source sheet's, else none.
  std::u16string SourceSheetName() const;
  bool readAsUnicode_ = false;
  std::optional<TTextFileFormat> textFormat_;
  std::size_t droppedControls_ = 0;
  std::uint64_t groupMemoRuns_ = 0;
  bool hasFile_ = false;
  std::vector<TDeletion> undo_;
  std::vector<TDeletion> redo_;
  // The number of undoable deletions at which the table equals the file; none when a
  // new deletion made that state unreachable.
  std::size_t cleanLevel_ = 0;
  std::u16string resultText_;
  std::size_t duplicateCount_ = 0;
  // The options and header option the marks were last made under: the window sets the
  // public ones before it asks for the marks to be made again.
  TReadChoice readChoice_;
  TDetectionOptions markedDetection_;
  bool markedHeader_ = true;
};

}  // namespace zd

/*
 * Implements the document behind the window: a file is read aside and replaces the table only when
 * reading succeeded, then columns and one flag entry per record are built, and duplicate detection
 * marks the records. FindDuplicates builds keys, groups them and keeps the result in groupMemo_.
 * MarkFromMemo turns that memo into flags and check marks, and NumberGroups turns it into group
 * numbers from 1. Later runs whose options, header, locale and row count still match reuse the
 * memo instead of rebuilding keys. Commands that replace marks run inside ReplaceMarks or
 * ChangeMarks so that each becomes a history step. Deletion passes through MarkRowsToDelete,
 * EraseRows and FinishRemoval.
 */
#include "core/DupDocument.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/AppTitle.h"
#include "core/DocumentGuards.h"
#include "core/DocumentText.h"
#include "core/DuplicateFinder.h"
#include "core/ErrorTexts.h"
#include "core/TypoGroups.h"
#include "core/TypoPairs.h"
#include "import/TableImport.h"
#include "platform/ImportFailure.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/memory.h"
#include "platform/plural.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "text/TextTable.h"

namespace zd {

namespace {

constexpr int kNumberColumnWidth = 68;
// The "#" column is narrower when the table has no value columns.
constexpr int kEmptyNumberColumnWidth = 30;
constexpr int kValueColumnWidth = 112;

}  // namespace

TDupDocument::TDupDocument(TDupDocumentHost& host) : host_(host) {}

void TDupDocument::SetFocus(std::optional<std::size_t> record, std::size_t column) {
  focusedRecord_ = record;
  focusedColumn_ = column;
}

std::u16string TDupDocument::CellText(std::size_t record, std::size_t column) const {
  // The number comes from the record index, not the file row, so the numbering closes up after
  // deletions.
  if (column == 0) return DecimalText(record + 1) + u".";
  const std::size_t row = RowOfRecord(record);
  // A record past the table's rows shows an empty cell instead of failing.
  if (row >= table_.RowCount()) return {};
  return table_.Value(row, column - 1);
}

bool TDupDocument::GroupMemoFits() const {
  if (!groupMemo_) return false;
  const TGroupMemo& memo = *groupMemo_;
  // Any difference here could change the keys or their grouping: rows, record count, grouping
  // options, header option or locale. The memo then no longer describes the table, and
  // FindDuplicates rebuilds it.
  return memo.Rows == table_.RowCount() && memo.Grouping.GroupOf.size() == records_.size() &&
         memo.Detection.SameGroups(Detection) && memo.HasHeader == HasHeader &&
         memo.Locale == platform::CurrentSettings().locale;
}

std::size_t TDupDocument::SimilarGroupCount() const {
  // similarGroups_ holds 1 for each group with a look-alike member, so counting the ones gives the
  // number of such groups.
  return static_cast<std::size_t>(std::count(similarGroups_.begin(), similarGroups_.end(), 1));
}

bool TDupDocument::IsSimilar(std::size_t record) const {
  if (!groupMemo_ || groupNumbers_.empty() || record >= records_.size()) return false;
  const std::vector<std::uint8_t>& similar = groupMemo_->Grouping.Similar;
  // The memo's Similar is empty without typos, and the size check makes that case false.
  return record < similar.size() && groupNumbers_[record] != 0 && similar[record] != 0;
}

std::size_t TDupDocument::RecordCountOfTable() const {
  const std::size_t rows = table_.RowCount();
  if (!HasHeader) return rows;
  // The header row is no record; an empty table gives 0 instead of wrapping below zero.
  return rows == 0 ? 0 : rows - 1;
}

std::size_t TDupDocument::VisibleCount() const {
  std::size_t visible = 0;
  for (const TRecordEntry& r : records_) visible += r.Visible ? 1 : 0;
  return visible;
}

std::size_t TDupDocument::ToDeleteCount() const {
  std::size_t count = 0;
  // Only shown and checked records count, the same rule MarkRowsToDelete uses, so records hidden
  // by the one-record view are never deleted.
  for (const TRecordEntry& r : records_) count += r.Visible && r.Checked ? 1 : 0;
  return count;
}

// ---- Opening ----

bool TDupDocument::OpenFile(const std::u16string& path, bool sniffSeparator) {
  progressText_.clear();
  if (!platform::FileExists(path)) {
    host_.ShowMessage(u"Soubor neexistuje!\r\n\r\n" + path);
    return false;
  }
  // Clears the progress text on every way out, including the failure return and exceptions.
  TFinally clearProgress([this] { progressText_.clear(); });

  progressText_ = u"Otevírání souboru ...";
  TReadFile read;
  platform::TResult opened;
  {
    TWaitCursor cursor(host_);
    // Lets the window paint the progress text before the possibly long read.
    host_.ProcessMessages();
    try {
      // ReadFile fills only `read`; no member of the document changes until the checks below pass.
      opened = ReadFile(path, sniffSeparator, read);
    } catch (const std::exception& e) {
      // The importers never throw; handing back what they found (the sheet names, the
      // separator) can still run out of memory here.
      opened = ImportFailure(e, u"Při čtení souboru nastala neočekávaná chyba.");
    }
  }
  if (!opened) {
    // The document stays as it was: nothing replaced it.
    host_.ShowMessage(OpenFailedMessage(path, opened.Failure()));
    return false;
  }

  dupDisplay_ = false;
  pathText_ = path;
  host_.SetWindowTitle(FileNamePart(path) + u" - " + std::u16string(kAppTitle));
  // The old table's groups, DBF source, history and records go before the new table moves in.
  ClearTable();
  table_ = std::move(read.Table);
  sheetNames_ = std::move(read.SheetNames);
  openedSheet_ = read.Sheet;
  readAsUnicode_ = read.ReadAsUnicode;
  // Separator changes only when the text reader found one in the file.
  if (read.Separator) Separator = *read.Separator;
  // Stores the options actually used, after any separator found in the file, so Reopen can hand
  // them to undo.
  readChoice_ = TReadChoice{Separator, Quote, Utf8, Sheet};
  textFormat_ = read.TextFormat;
  dbfSource_ = std::move(read.DbfSource);
  droppedControls_ = read.DroppedControls;
  hasFile_ = true;
  // FillRecords builds the columns and one unchecked, visible entry per record, and turns
  // detection display off.
  FillRecords();
  if (droppedControls_ > 0) resultText_ = DroppedControlsText(droppedControls_);
  // What was read other than the file meant it is said where the user looks next.
  for (const std::u16string& note : read.Notes) {
    // Each note joins any earlier text with one space.
    resultText_ += (resultText_.empty() ? u"" : u" ") + note;
  }
  return true;
}

platform::TResult TDupDocument::ReadFile(const std::u16string& path, bool sniffSeparator,
                                         TReadFile& read) const {
  TTableImportOptions options;
  options.Quote = Quote;
  options.Separator = Separator;
  options.Encoding = Utf8 ? platform::TReadEncoding::kUtf8 : platform::TReadEncoding::kAsFound;
  // The sheet number is narrowed to the importer's 16-bit field.
  options.Sheet = static_cast<std::int16_t>(Sheet);
  options.SniffSeparator = sniffSeparator;
  TTableImportInfo info;
  // A starting value only: ReadTextInfo replaces it for text files by the encoding actually found.
  read.ReadAsUnicode = Utf8;
  platform::TResult opened = ImportTable(path, read.Table, options, info);
  // Notes are kept even when the import failed.
  read.Notes = std::move(info.Notes);
  switch (info.Kind) {
    case TTableFileKind::kText:
      // Runs whether or not the import succeeded; on failure OpenFile discards `read` anyway.
      ReadTextInfo(info.Text, read);
      break;
    case TTableFileKind::kDbf:
      if (opened) {
        TDbfSource source;
        source.Path = path;
        source.Records = std::move(info.DbfRecords);
        // The file stamp taken now lets a later save check that the DBF file is still the one that
        // was read.
        source.Stamp = platform::FileStampOf(path);
        read.DbfSource = std::move(source);
      }
      break;
    case TTableFileKind::kWorkbook:
      if (opened) {
        read.SheetNames = std::move(info.SheetNames);
        // The requested sheet number is kept for PathLine, even if the workbook has fewer sheets.
        read.Sheet = Sheet;
      }
      break;
    case TTableFileKind::kNone:
      break;
  }
  return opened;
}

std::u16string TDupDocument::PathLine() const {
  // Files other than workbooks have no sheet number and show only the path.
  if (!openedSheet_) return pathText_;
  const int sheet = *openedSheet_;
  const int count = static_cast<int>(sheetNames_.size());
  std::u16string line = pathText_ + u" — list " + platform::FromUtf8(std::to_string(sheet)) + u": ";
  // Sheet numbers start at 1. For sheet 3 of a workbook with 2 sheets, the line ends with the
  // plural sentence for 2.
  if (sheet >= 1 && sheet <= count) return line + sheetNames_[static_cast<std::size_t>(sheet - 1)];
  if (count == 0) return line + u"Sešit nemá žádný list.";
  return line + platform::PluralText(
                    std::uint64_t(count),
                    {u"Sešit má jen # list.", u"Sešit má jen # listy.", u"Sešit má jen # listů."});
}

void TDupDocument::ReadTextInfo(const TTextImportInfo& info, TReadFile& read) const {
  // Any encoding other than ANSI counts as Unicode for PreferredSaveEncoding.
  read.ReadAsUnicode = info.Encoding != TTextEncoding::kAnsi;
  std::u16string separator = Separator;
  if (info.SniffedSeparator == u'\t') {
    // A tab is stored under its option name, not as a raw character; any other character becomes a
    // one-unit string.
    separator = kTabSeparatorName;
  } else if (info.SniffedSeparator != 0) {
    separator = std::u16string(1, info.SniffedSeparator);
  }
  if (info.SniffedSeparator != 0) read.Separator = separator;
  read.DroppedControls = info.DroppedControls;
  // A table of one value per line is not written back as it came: saving quotes values.
  if (!info.ReadAsLines) {
    TTextFileFormat format;
    format.Encoding = info.Encoding;
    format.ByteOrderMark = info.ByteOrderMark;
    // The separator text, the tab's name included, is turned into the character used when saving
    // in place.
    format.Separator = SeparatorCharOf(separator);
    format.Quote = QuoteCharOf(Quote);
    // The file's own line ends are kept: bare LF files stay bare LF.
    format.CrLf = !info.LfLineEnds;
    read.TextFormat = format;
  }
}

// With nothing but changes of the marks in the history, reading the file again under
// another separator, quote, encoding or sheet is one more step of it, which undo takes
// back by reading the file as before. Deletions belong to the table they were made in
// and go with it (the window asks before they are lost).
void TDupDocument::Reopen() {
  // A file that has gone makes Reopen do nothing, with no message.
  if (!platform::FileExists(pathText_)) return;
  // The history survives only without undoable deletions, since they belong to the table being
  // replaced.
  const bool keepHistory = hasFile_ && DeletionDepth() == 0;
  TDeletion before = MarksStep();
  before.Read = readChoice_;
  // Counted before reading, while the marks to compare still exist.
  const std::size_t handSet = HandSetMarks();
  // OpenFile clears the history through ClearTable, so it is held aside here and put back below.
  std::vector<TDeletion> history = std::exchange(undo_, {});
  if (!OpenFile(pathText_)) {
    // A failed read changed nothing else, so the old history comes back whole.
    undo_ = std::move(history);
    return;
  }
  // After a deletion, or with no file before, the reopened document starts with the history
  // OpenFile left.
  if (!keepHistory) return;
  undo_ = std::move(history);
  // Undoing this step reads the file again under the read choice stored in `before`.
  undo_.push_back(std::move(before));
  DropOldFlags();
  if (handSet > 0) {
    // The notice about replaced hand-set marks goes before whatever the opening reported.
    resultText_ = HandSetMarksText(handSet) + (resultText_.empty() ? u"" : u" ") + resultText_;
  }
}

void TDupDocument::ApplyReadChoice(const TReadChoice& choice) {
  Separator = choice.Separator;
  Quote = choice.Quote;
  Utf8 = choice.Utf8;
  Sheet = choice.Sheet;
}

void TDupDocument::CloseFile() {
  ClearTable();
  Detection.KeyColumns.clear();
  pathText_ = u"Soubor ...";
  sheetNames_.clear();
  openedSheet_.reset();
  textFormat_.reset();
  droppedControls_ = 0;
  readAsUnicode_ = false;
  hasFile_ = false;
  dupDisplay_ = false;
  oneDup_ = false;
  countText_.clear();
  dupsText_.clear();
  duplicateCount_ = 0;
  host_.SetWindowTitle(std::u16string(kAppTitle));
}

void TDupDocument::HeaderChanged() {
  // Inside ReplaceMarks the header change becomes one undoable step.
  ReplaceMarks([&] { FillRecords(); });
}

void TDupDocument::ClearTable() {
  groupMemo_.reset();
  groupNumbers_.clear();
  groupSizes_.clear();
  dbfSource_.reset();
  ClearHistory();
  {
    // Records, columns and focus are cleared while repainting is suspended, so the view never
    // paints records without columns.
    TUpdateLock lock(host_);
    records_.clear();
    columns_.clear();
    focusedRecord_.reset();
  }
  table_.Clear();
}

void TDupDocument::BuildColumns() {
  Detection.KeyColumns.clear();
  columns_.clear();
  // The column count comes from row 0 only; an empty table has no value columns.
  const std::size_t n = table_.RowCount() == 0 ? 0 : table_.RowLength(0);
  columns_.reserve(n + 1);
  columns_.push_back(TColumn{u"#", n > 0 ? kNumberColumnWidth : kEmptyNumberColumnWidth});
  for (std::size_t j = 0; j < n; ++j) {
    // Without a header, columns are named "1.", "2." and so on.
    std::u16string text = HasHeader ? table_.Value(0, j) : DecimalText(j + 1) + u".";
    columns_.push_back(TColumn{std::move(text), kValueColumnWidth});
  }
}

void TDupDocument::FillRecords() {
  // Groups of the previous records do not fit the new ones.
  groupMemo_.reset();
  groupNumbers_.clear();
  groupSizes_.clear();
  {
    TUpdateLock lock(host_);
    records_.clear();
    focusedRecord_.reset();
    BuildColumns();
    platform::ReserveAdvised(records_, RecordCountOfTable());
    // Default entries: visible, unchecked, in no group.
    records_.assign(RecordCountOfTable(), TRecordEntry{});
  }
  // The focus moves to the first value column when there is one.
  if (columns_.size() > 1) focusedColumn_ = 1;
  dupDisplay_ = false;
  // Records the options these marks were made under, for later comparison.
  markedDetection_ = Detection;
  markedHeader_ = HasHeader;
  UpdateCounts();
}

void TDupDocument::UpdateCounts() {
  countText_ = u"Záznamů: " + DecimalText(records_.size());
  if (dupDisplay_) {
    // With the display on only grouped records are shown, so the visible count is the duplicate
    // figure.
    duplicateCount_ = VisibleCount();
    dupsText_ = u"Duplicitních: " + DecimalText(duplicateCount_);
  } else {
    duplicateCount_ = 0;
    dupsText_.clear();
  }
}

// ---- Key columns and detection ----

void TDupDocument::AddKeyColumn() {
  if (!focusedRecord_ || *focusedRecord_ >= records_.size()) return;
  // With nothing on show there is no cell the focus could name.
  if (VisibleCount() == 0) return;
  AddKeyColumns({focusedColumn_});
}

void TDupDocument::AddKeyColumns(const std::vector<std::size_t>& columns) {
  ReplaceMarks([&] {
    bool added = false;
    for (std::size_t column : columns) {
      // View columns are value index + 1; column 0, the number column, and columns past the end
      // are skipped.
      if (column < 1 || column >= columns_.size()) continue;
      bool present = false;
      for (const TKeyColumn& key : Detection.KeyColumns)
        present = present || key.ValueIndex == column - 1;
      if (present) continue;
      Detection.KeyColumns.push_back(TKeyColumn{columns_[column].Text, column - 1});
      added = true;
    }
    // With nothing new, detection does not run and the display stays as it was.
    if (!added) return;
    dupDisplay_ = true;
    FindDuplicates();
  });
}

void TDupDocument::RemoveKeyColumn(std::size_t index) {
  ReplaceMarks([&] {
    if (index >= Detection.KeyColumns.size()) return;
    Detection.KeyColumns.erase(Detection.KeyColumns.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the last key turns the display off, and FindDuplicates then resets every record.
    if (Detection.KeyColumns.empty()) dupDisplay_ = false;
    FindDuplicates();
  });
}

void TDupDocument::ToggleDupDisplay() {
  ReplaceMarks([&] {
    dupDisplay_ = !dupDisplay_;
    FindDuplicates();
  });
}

void TDupDocument::OptionsChanged() {
  ReplaceMarks([&] {
    if (dupDisplay_) FindDuplicates();
  });
}

void TDupDocument::KeepChanged() {
  ReplaceMarks([&] {
    if (!dupDisplay_ || Detection.KeyColumns.empty()) return;
    // A stale memo needs full detection. Otherwise only the check marks are cleared and set again
    // by the new keep rule, with visibility and grouping untouched.
    if (!GroupMemoFits()) {
      FindDuplicates();
      return;
    }
    TWaitCursor cursor(host_);
    TUpdateLock lock(host_);
    for (TRecordEntry& record : records_) record.Checked = false;
    MarkFromMemo(true);
  });
}

void TDupDocument::MarkFromMemo(bool checksOnly) {
  MarkGroups(groupMemo_->Grouping, Detection.Keep,
             Detection.Keep == TKeep::Complete ? Completeness() : std::vector<std::uint32_t>(),
             records_, checksOnly);
}

std::vector<std::uint32_t> TDupDocument::Completeness() const {
  const std::vector<std::uint32_t>& groupOf = groupMemo_->Grouping.GroupOf;
  std::vector<std::uint32_t> filled(records_.size(), 0);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    // Records left out of every group score 0 and are not scanned.
    if (groupOf[i] == kNoGroup) continue;
    const std::size_t row = RowOfRecord(i);
    std::uint32_t n = 0;
    for (std::size_t c = 0; c < table_.StoredLength(row); ++c)
      n += table_.Utf8(row, c).empty() ? 0 : 1;
    filled[i] = n;
  }
  return filled;
}

void TDupDocument::NumberGroups() {
  const std::vector<std::uint32_t>& groupOf = groupMemo_->Grouping.GroupOf;
  platform::ReserveAdvised(groupNumbers_, records_.size());
  groupNumbers_.assign(records_.size(), 0);
  groupSizes_.clear();
  similarGroups_.clear();
  const std::vector<std::uint8_t>& similar = groupMemo_->Grouping.Similar;
  std::vector<std::uint32_t> numberOf;
  // Records are numbered in the order of their group's first grouped member. Group ids 7, 3, 7, 3
  // give numbers 1, 2, 1, 2 and sizes {2, 2}.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (!records_[i].Grouped) continue;
    const std::uint32_t group = groupOf[i];
    // numberOf grows up to the id; 0 there means not yet numbered.
    if (group >= numberOf.size()) numberOf.resize(std::size_t(group) + 1, 0);
    if (numberOf[group] == 0) {
      groupSizes_.push_back(0);
      similarGroups_.push_back(0);
      numberOf[group] = static_cast<std::uint32_t>(groupSizes_.size());
    }
    groupNumbers_[i] = numberOf[group];
    ++groupSizes_[numberOf[group] - 1];
    // One look-alike member is enough to flag its group.
    if (!similar.empty() && similar[i] != 0) similarGroups_[numberOf[group] - 1] = 1;
  }
}

void TDupDocument::FindDuplicates() {
  markedDetection_ = Detection;
  markedHeader_ = HasHeader;
  TWaitCursor cursor(host_);
  TUpdateLock lock(host_);
  groupNumbers_.clear();
  groupSizes_.clear();
  similarGroups_.clear();
  // With the display off or no keys, every record is reset to visible, unchecked and ungrouped,
  // and the numbering stays empty.
  if (!dupDisplay_ || Detection.KeyColumns.empty()) {
    std::fill(records_.begin(), records_.end(), TRecordEntry{});
    lock.Release();
    cursor.Release();
    UpdateCounts();
    return;
  }

  {
    TFinally clearProgress([this] { progressText_.clear(); });
    progressText_ = u"Zjišťování duplicit ...";
    host_.ProcessMessages();

    // Everything starts hidden, unchecked and ungrouped; MarkFromMemo then sets the flags of the
    // records in groups.
    std::fill(records_.begin(), records_.end(), TRecordEntry{false, false, false});

    // Removing records changes no other record's key, so after a deletion the groups
    // found before still hold and no key needs building.
    if (!GroupMemoFits()) {
      groupMemo_.reset();
      TDuplicateKeys keys;
      // Key rows start after the header row when there is one.
      keys.Build(table_, HasHeader ? 1 : 0, records_.size(), Detection.KeyColumns,
                 Detection.IgnoreEmpty, Detection.IgnoreCase, Detection.Match());
      TGroupMemo memo;
      // Building the keys took about a tenth of the time; the grouping reports the rest.
      std::size_t lastPercent = 0;
      TProgressRange progress{[&](std::size_t percent) {
                                // Repaints only when the percentage changes, not on every report.
                                if (percent == lastPercent) return;
                                lastPercent = percent;
                                progressText_ =
                                    u"Zjišťování duplicit " + DecimalText(percent) + u" %";
                                host_.ProcessMessages();
                              },
                              10, 100};
      // The 10 percent mark is shown only for tables of 65536 records or more.
      if (records_.size() >= (std::size_t{1} << 16)) progress.Report(10);
      memo.Grouping = GroupRecords(keys, Detection.IgnoreEmpty, progress);
      if (Detection.Typos) {
        // The keys are released before the look-alike pass, which reads the table itself.
        keys = TDuplicateKeys();
        JoinSimilarRecords(table_, HasHeader ? 1 : 0, Detection.KeyColumns, Detection.IgnoreCase,
                           Detection.Match(), memo.Grouping);
      }
      memo.Detection = Detection;
      memo.HasHeader = HasHeader;
      memo.Locale = platform::CurrentSettings().locale;
      memo.Rows = table_.RowCount();
      // A new id for every run, so numbers stored by the history can be matched to their run.
      memo.Id = ++groupMemoRuns_;
      groupMemo_ = std::move(memo);
    }
    MarkFromMemo(false);
    // NumberGroups reads the Grouped flags that MarkFromMemo has just set, so it must run second.
    NumberGroups();
  }
  lock.Release();
  cursor.Release();
  UpdateCounts();
}

// ---- Reviewing the groups ----

std::optional<std::size_t> TDupDocument::GroupFirstMember(std::size_t record) const {
  if (record >= groupNumbers_.size() || groupNumbers_[record] == 0) return std::nullopt;
  const std::uint32_t group = groupNumbers_[record];
  // The scan stops at the record itself, which is returned when no earlier member shares its
  // number.
  for (std::size_t i = 0; i <= record; ++i) {
    if (groupNumbers_[i] == group) return i;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> TDupDocument::TypoDifferences(std::size_t record,
                                                        std::size_t column) const {
  if (column == 0 || record >= groupNumbers_.size() || !GroupHasSimilar(groupNumbers_[record]))
    return {};
  bool key = false;
  // A key's view column is its value index + 1.
  for (const TKeyColumn& k : Detection.KeyColumns) key = key || k.ValueIndex + 1 == column;
  if (!key) return {};
  const std::optional<std::size_t> first = GroupFirstMember(record);
  // The first member is the reference, so nothing is marked for it.
  if (!first || *first == record) return {};
  std::u16string value = table_.Value(RowOfRecord(record), column - 1);
  std::u16string reference = table_.Value(RowOfRecord(*first), column - 1);
  // Lower case keeps the length of a text, unit for unit, so the marks fit the cell.
  if (Detection.IgnoreCase) {
    platform::LowerCaseInPlace(value);
    platform::LowerCaseInPlace(reference);
  }
  if (value == reference) return {};
  // Lengths can differ; DifferingUnits gives one flag per unit of `value`.
  return DifferingUnits(value, reference);
}

void TDupDocument::KeepOnlyRecord(std::size_t record) {
  if (record >= groupNumbers_.size() || groupNumbers_[record] == 0) return;
  const std::uint32_t group = groupNumbers_[record];
  ChangeMarks(u"ponechání záznamu", [&] {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      // Every member is set, the hidden ones as well.
      if (groupNumbers_[i] == group) records_[i].Checked = i != record;
    }
  });
}

void TDupDocument::UncheckGroup(std::size_t record) {
  if (record >= groupNumbers_.size() || groupNumbers_[record] == 0) return;
  const std::uint32_t group = groupNumbers_[record];
  ChangeMarks(u"toto nejsou zdvojky", [&] {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (groupNumbers_[i] == group) records_[i].Checked = false;
    }
  });
}

// ---- One-record view ----

void TDupDocument::SetOneDup(bool on) {
  oneDup_ = on;
  // The flag is stored always, but the view changes only with key columns.
  if (!Detection.KeyColumns.empty()) ShowRecordDuplicates(on);
}

void TDupDocument::ShowRecordDuplicates(bool on) {
  TWaitCursor cursor(host_);
  TUpdateLock lock(host_);
  const bool groupsShown = dupDisplay_ && !Detection.KeyColumns.empty();
  // Only a shown record can be the one whose duplicates are listed.
  const bool focusedVisible =
      focusedRecord_ && *focusedRecord_ < records_.size() && records_[*focusedRecord_].Visible;

  if (on && focusedVisible) {
    // Keys here are compared as texts: the view shows what is written the same way. The
    // detection numbered its key texts, which are built as here; while they still describe
    // the table, equal numbers say the same without building every key again. (Its groups
    // would not: they join texts that differ only where the collation sees no difference.)
    if (groupsShown && GroupMemoFits() &&
        groupMemo_->Grouping.GroupOf[*focusedRecord_] != kNoGroup) {
      // With typos tolerated a group holds keys written differently on purpose: the
      // look-alikes are what the user wants to see beside the record, so the whole group
      // is shown.
      const std::vector<std::uint32_t>& textOf =
          groupMemo_->Detection.Typos ? groupMemo_->Grouping.GroupOf : groupMemo_->Grouping.TextOf;
      const std::uint32_t focusedText = textOf[*focusedRecord_];
      for (std::size_t i = 0; i < records_.size(); ++i) {
        TRecordEntry& record = records_[i];
        // Only grouped records change; records outside groups stay hidden. The early return skips
        // ScrollIntoView.
        if (record.Grouped) record.Visible = textOf[i] == focusedText;
      }
      return;
    }
    std::u16string focusedKey;
    // Empty keys are not ignored here, so the focused record always has a key to compare.
    BuildRecordKey(table_, RowOfRecord(*focusedRecord_), Detection.KeyColumns, false,
                   Detection.IgnoreCase, focusedKey, Detection.Match());
    std::u16string key;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      TRecordEntry& record = records_[i];
      // With groups shown, records outside them stay hidden; without groups, every record is
      // compared.
      if (groupsShown && !record.Grouped) continue;
      BuildRecordKey(table_, RowOfRecord(i), Detection.KeyColumns, false, Detection.IgnoreCase, key,
                     Detection.Match());
      record.Visible = key == focusedKey;
    }
    return;
  }

  // Leaving the view shows every grouped record again, or every record when no groups are shown.
  if (groupsShown) {
    for (TRecordEntry& record : records_) {
      if (record.Grouped) record.Visible = true;
    }
  } else {
    for (TRecordEntry& record : records_) record.Visible = true;
  }
  lock.Release();
  // The scroll comes after repainting resumes, and only for a focus still in range.
  if (focusedRecord_ && *focusedRecord_ < records_.size()) host_.ScrollIntoView(*focusedRecord_);
}

// ---- Check marks and deletion ----

void TDupDocument::SetChecked(std::size_t record, bool checked) {
  if (record < records_.size()) records_[record].Checked = checked;
}

TDupDocument::TWholeGroups TDupDocument::WholeGroupsToDelete() const {
  TWholeGroups whole;
  // The numbering exists only after a detection with the display on; otherwise there are no
  // groups.
  if (groupNumbers_.size() != records_.size()) return whole;
  std::vector<std::uint32_t> going(groupSizes_.size(), 0);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const TRecordEntry& r = records_[i];
    if (groupNumbers_[i] != 0 && r.Visible && r.Checked) ++going[groupNumbers_[i] - 1];
  }
  std::optional<std::uint32_t> first;
  for (std::size_t g = 0; g < going.size(); ++g) {
    // A group counts when all of its members are going, every one visible and checked.
    if (going[g] != groupSizes_[g]) continue;
    ++whole.Count;
    if (!first) first = static_cast<std::uint32_t>(g + 1);
  }
  if (first) {
    // The example is the first record in record order of the lowest-numbered such group.
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (groupNumbers_[i] == *first) {
        whole.Example = i;
        break;
      }
    }
  }
  return whole;
}

std::u16string TDupDocument::KeyValuesText(std::size_t record) const {
  std::u16string text;
  const std::size_t row = RowOfRecord(record);
  if (row >= table_.RowCount()) return text;
  for (const TKeyColumn& key : Detection.KeyColumns) {
    if (!text.empty()) text += u", ";
    // A key past the row's end gives an empty part between the commas.
    if (key.ValueIndex < table_.RowLength(row)) text += table_.Value(row, key.ValueIndex);
  }
  return text;
}

void TDupDocument::DeleteCheckedRecords() {
  progressText_ = u"Mazání duplicit ...";
  resultText_.clear();
  TRowsToDelete rows;
  std::size_t removed = 0;
  // Whatever stops the walk or the erasing goes on to the caller only after the view is
  // rebuilt, so that the records' flags describe the table as it then is.
  std::exception_ptr failure;
  {
    TWaitCursor cursor(host_);
    TUpdateLock lock(host_);
    // The selection is cleared before any row goes.
    try {
      host_.ClearSelection();
      MarkRowsToDelete(rows);
    } catch (...) {
      // What the walk has passed is removed all the same, as if each row had gone on its
      // own step.
      failure = std::current_exception();
    }
    // The count is taken before erasing, so `removed` is what actually went, even if erasing
    // failed.
    const std::size_t rowsBefore = table_.RowCount();
    try {
      EraseRows(std::move(rows.Places));
    } catch (...) {
      // Only memory can run out here; the user hears of it like of any other failure.
      if (!failure) failure = std::current_exception();
    }
    removed = rowsBefore - table_.RowCount();
    // Rows that stayed move no record.
    if (removed == 0) rows.RemovedBeforeRemembered = 0;
  }
  // The view is rebuilt even after a failure, so the flags match the table again.
  FinishRemoval(rows.Remembered, rows.RemovedBeforeRemembered);
  if (failure) std::rethrow_exception(failure);
  // The result text is set only when nothing failed; the rethrow above skips it.
  resultText_ = RemovedRecordsText(removed);
}

void TDupDocument::MarkRowsToDelete(TRowsToDelete& rows) {
  if (focusedRecord_ && *focusedRecord_ < records_.size()) {
    const TRecordEntry& focused = records_[*focusedRecord_];
    // The focused record is remembered only if it stays, being shown and unchecked.
    if (focused.Visible && !focused.Checked) rows.Remembered = focusedRecord_;
  }
  const std::size_t visible = VisibleCount();
  const std::size_t firstRow = HasHeader ? 1 : 0;
  std::size_t k = 0;
  // Starts at the largest value, so the first percentage is always shown.
  std::size_t lastPercent = static_cast<std::size_t>(-1);
  // Walks from the last record to the first, so `rows.Places` comes out in descending order.
  for (std::size_t i = records_.size(); i-- > 0;) {
    const TRecordEntry& record = records_[i];
    if (!record.Visible || !record.Checked) continue;
    ++k;
    // Halves go to the even neighbour: 1 of 200 is 0.5 and shows 0.
    const std::size_t percent = RoundedPercent(k, visible);
    if (percent != lastPercent) {
      lastPercent = percent;
      progressText_ = u"Mazání duplicit " + DecimalText(percent) + u"% ...";
      host_.ProcessMessages();
    }
    if (firstRow + i < table_.RowCount()) rows.Places.push_back(firstRow + i);
    // Example: with record 10 remembered and records 7 and 3 deleted, 2 are counted and the focus
    // later moves to record 8.
    if (rows.Remembered && i < *rows.Remembered) ++rows.RemovedBeforeRemembered;
  }
}

void TDupDocument::EraseRows(std::vector<std::size_t> places) {
  if (places.empty()) return;
  // The walk goes from the last row to the first.
  std::reverse(places.begin(), places.end());
  // The snapshot is taken before any row goes, so undo can bring back the flags and view of
  // before.
  TakeOutRows(std::move(places), SnapshotForDeletion(), false);
}

void TDupDocument::FinishRemoval(std::optional<std::size_t> remembered,
                                 std::size_t removedBeforeRemembered) {
  progressText_.clear();
  UpdateCounts();
  FindDuplicates();
  // A focus past the shortened list is dropped.
  if (focusedRecord_ && *focusedRecord_ >= records_.size()) focusedRecord_.reset();
  if (!oneDup_) return;
  if (remembered) {
    // The remembered index minus the records removed before it gives its new position.
    const std::size_t index = *remembered - removedBeforeRemembered;
    if (index < records_.size()) {
      // Made visible first, because ShowRecordDuplicates acts only on a shown focused record.
      records_[index].Visible = true;
      focusedRecord_ = index;
      ShowRecordDuplicates(true);
      return;
    }
  }
  // With no remembered record still in range, the one-record view is turned off.
  SetOneDup(false);
}

}  // namespace zd

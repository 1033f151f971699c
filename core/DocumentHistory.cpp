// Undo and redo of deletions.
//
// A deletion does not copy the table: the rows it removes keep their values in the
// table's own storage, and the history holds only where each row was and its reference
// into that storage (see TStringTable::TakeRows). To show the table as it was
// before the deletion, the history also keeps each record's three flags, one byte per
// record, and the view of that moment; when the key columns or options changed since,
// undo runs detection on the restored table instead.

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include "core/DocumentGuards.h"
#include "core/DocumentText.h"
#include "core/DupDocument.h"
#include "core/DuplicateFinder.h"
#include "platform/files.h"
#include "platform/plural.h"

namespace zd {

namespace {

// Deletions older than this keep their rows but not the records' flags: a million
// records cost a megabyte per deletion, and a user undoing that far back is served by
// a fresh detection.
constexpr std::size_t kFlagLevels = 8;

constexpr std::uint8_t kVisible = 1;
constexpr std::uint8_t kChecked = 2;
constexpr std::uint8_t kGrouped = 4;

constexpr char16_t kMarksStepName[] = u"změna voleb porovnání";

}  // namespace

std::u16string TDupDocument::UndoText() const {
  if (undo_.empty()) return u"Zpět";
  if (undo_.back().MarksOnly)
    return std::u16string(u"Zpět: ") + (undo_.back().Name ? undo_.back().Name : kMarksStepName);
  return u"Zpět: " + DeletionName(undo_.back().Rows.Count());
}

std::u16string TDupDocument::RedoText() const {
  if (redo_.empty()) return u"Znovu";
  if (redo_.back().MarksOnly)
    return std::u16string(u"Znovu: ") + (redo_.back().Name ? redo_.back().Name : kMarksStepName);
  return u"Znovu: " + DeletionName(redo_.back().Rows.Count());
}

std::size_t TDupDocument::DeletionDepth() const {
  return static_cast<std::size_t>(
      std::count_if(undo_.begin(), undo_.end(), [](const TDeletion& d) { return !d.MarksOnly; }));
}

TDupDocument::TDeletion TDupDocument::MarksStep() const {
  TDeletion step = SnapshotForDeletion();
  step.MarksOnly = true;
  // The public options may already be the new ones: the marks were made under these.
  step.Detection = markedDetection_;
  step.HasHeader = markedHeader_;
  return step;
}

std::size_t TDupDocument::HandSetMarks() const {
  std::vector<TRecordEntry> automatic(records_.size(), TRecordEntry{});
  if (dupDisplay_ && !markedDetection_.KeyColumns.empty()) {
    // What detection marked is had again from its groups; without them, nothing is known
    // to be set by hand.
    if (!groupMemo_ || groupMemo_->Grouping.GroupOf.size() != records_.size()) return 0;
    automatic = records_;
    for (TRecordEntry& r : automatic) r.Checked = false;
    MarkGroups(
        groupMemo_->Grouping, markedDetection_.Keep,
        markedDetection_.Keep == TKeep::Complete ? Completeness() : std::vector<std::uint32_t>(),
        automatic, true);
  }
  std::size_t handSet = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    handSet += records_[i].Checked != automatic[i].Checked ? 1 : 0;
  }
  return handSet;
}

void TDupDocument::ReplaceMarks(const std::function<void()>& action) {
  TDeletion before = MarksStep();
  const std::size_t handSet = HandSetMarks();
  action();
  markedDetection_ = Detection;
  markedHeader_ = HasHeader;
  const TDeletion after = MarksStep();
  if (after.Flags == before.Flags && after.Detection == before.Detection &&
      after.HasHeader == before.HasHeader && after.DupDisplay == before.DupDisplay &&
      after.OneDup == before.OneDup) {
    return;
  }
  const bool replaced = handSet > 0 && after.Flags != before.Flags;
  PushMarksStep(std::move(before));
  if (replaced) resultText_ = HandSetMarksText(handSet);
}

void TDupDocument::ChangeMarks(const char16_t* name, const std::function<void()>& change) {
  TDeletion before = MarksStep();
  before.Name = name;
  change();
  if (SnapshotForDeletion().Flags == before.Flags) return;
  PushMarksStep(std::move(before));
}

void TDupDocument::PushMarksStep(TDeletion before) {
  redo_.clear();
  // A saved state that only redo could reach is gone for good.
  if (cleanLevel_ > DeletionDepth()) cleanLevel_ = static_cast<std::size_t>(-1);
  undo_.push_back(std::move(before));
  DropOldFlags();
}

void TDupDocument::SwapReread(std::vector<TDeletion>& from, std::vector<TDeletion>& to) {
  TDeletion step = std::move(from.back());
  from.pop_back();
  TDeletion current = MarksStep();
  current.Read = readChoice_;
  // Opening forgets the history; this step keeps it.
  std::vector<TDeletion> undo = std::exchange(undo_, {});
  std::vector<TDeletion> redo = std::exchange(redo_, {});
  ApplyReadChoice(*step.Read);
  const bool opened = platform::FileExists(pathText_) && OpenFile(pathText_);
  undo_ = std::move(undo);
  redo_ = std::move(redo);
  if (!opened) {
    // The file is gone or no longer reads as it did: the table stays, and so does the step.
    ApplyReadChoice(*current.Read);
    from.push_back(std::move(step));
    return;
  }
  {
    TWaitCursor cursor(host_);
    TUpdateLock lock(host_);
    host_.ClearSelection();
    to.push_back(std::move(current));
    RestoreMarks(step);
  }
  DropOldFlags();
  if (focusedRecord_ && *focusedRecord_ < records_.size()) host_.ScrollIntoView(*focusedRecord_);
}

// What a step remembers of the view beside the marks.
void TDupDocument::RestoreView(const TDeletion& step) {
  oneDup_ = step.OneDup;
  focusedRecord_ = step.FocusedRecord;
  focusedColumn_ = step.FocusedColumn;
  countText_ = step.CountText;
  dupsText_ = step.DupsText;
  duplicateCount_ = step.DuplicateCount;
}

void TDupDocument::RestoreMarks(const TDeletion& step) {
  if (step.HasHeader != HasHeader) {
    HasHeader = step.HasHeader;
    FillRecords();
  }
  Detection = step.Detection;
  dupDisplay_ = step.DupDisplay;
  oneDup_ = false;
  FindDuplicates();
  // Without the flags (an old step) the marks are detection's.
  if (step.Flags.size() != records_.size()) return;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const std::uint8_t f = step.Flags[i];
    records_[i] = TRecordEntry{(f & kVisible) != 0, (f & kChecked) != 0, (f & kGrouped) != 0};
  }
  if (groupMemo_ && dupDisplay_) NumberGroups();
  RestoreView(step);
}

std::vector<const TStringTable::TRemovedRows*> TDupDocument::DeletedRows() const {
  std::vector<const TStringTable::TRemovedRows*> rows;
  rows.reserve(undo_.size());
  for (const TDeletion& deletion : undo_) {
    if (!deletion.MarksOnly) rows.push_back(&deletion.Rows);
  }
  return rows;
}

std::size_t TDupDocument::HistoryMemoryBytes() const {
  std::size_t bytes = (undo_.capacity() + redo_.capacity()) * sizeof(TDeletion);
  for (const auto* list : {&undo_, &redo_}) {
    for (const TDeletion& d : *list) {
      bytes += d.Rows.MemoryBytes() + d.Flags.capacity() +
               (d.RemovedGroups.capacity() + d.RemovedTexts.capacity()) * sizeof(std::uint32_t) +
               d.Detection.KeyColumns.capacity() * sizeof(TKeyColumn) +
               (d.CountText.capacity() + d.DupsText.capacity()) * sizeof(char16_t);
    }
  }
  return bytes;
}

void TDupDocument::ClearHistory() {
  std::vector<TDeletion>().swap(undo_);
  std::vector<TDeletion>().swap(redo_);
  cleanLevel_ = 0;
  resultText_.clear();
}

TDupDocument::TDeletion TDupDocument::SnapshotForDeletion() const {
  TDeletion d;
  d.Flags.resize(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const TRecordEntry& r = records_[i];
    d.Flags[i] = static_cast<std::uint8_t>((r.Visible ? kVisible : 0) | (r.Checked ? kChecked : 0) |
                                           (r.Grouped ? kGrouped : 0));
  }
  d.Detection = Detection;
  d.DupDisplay = dupDisplay_;
  d.HasHeader = HasHeader;
  d.OneDup = oneDup_;
  d.FocusedRecord = focusedRecord_;
  d.FocusedColumn = focusedColumn_;
  d.CountText = countText_;
  d.DupsText = dupsText_;
  d.DuplicateCount = duplicateCount_;
  return d;
}

void TDupDocument::TakeOutRows(std::vector<std::size_t> places, TDeletion deletion, bool isRedo) {
  // Look-alike groups can fall apart when a record that joined two of them goes, so
  // they are found again.
  const bool memoFits = GroupMemoFits() && !groupMemo_->Detection.Typos;
  const std::size_t firstRow = HasHeader ? 1 : 0;
  // Everything that needs memory is had before the rows go, so that running out of it
  // leaves the document as it was; once the rows are out, nothing can fail. The history
  // entry is also what saving the removed records reads, so the rows never go without
  // it.
  if (memoFits) {
    deletion.RemovedGroups.reserve(places.size());
    deletion.RemovedTexts.reserve(places.size());
  }
  if (undo_.size() == undo_.capacity()) undo_.reserve(std::max<std::size_t>(4, undo_.size() * 2));
  deletion.Rows = table_.TakeRows(std::move(places));

  records_.resize(RecordCountOfTable());
  if (memoFits) {
    // Removing records changes no other record's key: the groups of the rest stay, and
    // the removed ones' groups are kept so that undo can bring the groups back whole.
    const std::vector<std::size_t>& removed = deletion.Rows.Places();
    deletion.GroupMemoId = groupMemo_->Id;
    for (auto [perRecord, kept] :
         {std::pair{&groupMemo_->Grouping.GroupOf, &deletion.RemovedGroups},
          std::pair{&groupMemo_->Grouping.TextOf, &deletion.RemovedTexts}}) {
      std::size_t out = 0;
      std::size_t k = 0;
      for (std::size_t i = 0; i < perRecord->size(); ++i) {
        if (k < removed.size() && removed[k] == firstRow + i) {
          kept->push_back((*perRecord)[i]);
          ++k;
          continue;
        }
        (*perRecord)[out++] = (*perRecord)[i];
      }
      perRecord->resize(out);
    }
    groupMemo_->Rows = table_.RowCount();
  } else {
    groupMemo_.reset();
  }

  if (!isRedo) {
    redo_.clear();
    // A saved state that only redo could reach is gone for good.
    if (cleanLevel_ > DeletionDepth()) cleanLevel_ = static_cast<std::size_t>(-1);
  }
  static_assert(std::is_nothrow_move_constructible_v<TDeletion>);
  undo_.push_back(std::move(deletion));
  DropOldFlags();
}

void TDupDocument::DropOldFlags() {
  if (undo_.size() <= kFlagLevels) return;
  TDeletion& old = undo_[undo_.size() - 1 - kFlagLevels];
  std::vector<std::uint8_t>().swap(old.Flags);
  std::vector<std::uint32_t>().swap(old.RemovedGroups);
  std::vector<std::uint32_t>().swap(old.RemovedTexts);
}

bool TDupDocument::SnapshotFits(const TDeletion& deletion) const {
  return deletion.Flags.size() == records_.size() && deletion.HasHeader == HasHeader &&
         deletion.DupDisplay == dupDisplay_ && deletion.Detection == Detection;
}

bool TDupDocument::RestoreSnapshot(TDeletion& deletion) {
  const bool groupsShown = dupDisplay_ && !Detection.KeyColumns.empty();
  const std::vector<std::size_t>& places = deletion.Rows.Places();
  if (groupsShown) {
    // The groups of the detection come back with the removed records' groups, so that
    // group numbers, the keep rule and the next deletion work on them as before.
    if (!groupMemo_ || groupMemo_->Id != deletion.GroupMemoId ||
        deletion.RemovedGroups.size() != places.size() ||
        deletion.RemovedTexts.size() != places.size() ||
        groupMemo_->Grouping.GroupOf.size() + places.size() != records_.size()) {
      return false;
    }
    const std::size_t firstRow = HasHeader ? 1 : 0;
    for (auto [perRecord, removed] :
         {std::pair{&groupMemo_->Grouping.GroupOf, &deletion.RemovedGroups},
          std::pair{&groupMemo_->Grouping.TextOf, &deletion.RemovedTexts}}) {
      std::size_t from = perRecord->size();
      perRecord->resize(records_.size());
      std::size_t k = places.size();
      for (std::size_t to = perRecord->size(); k > 0 && to-- > 0;) {
        (*perRecord)[to] = places[k - 1] == firstRow + to ? (*removed)[--k] : (*perRecord)[--from];
      }
    }
    groupMemo_->Rows = table_.RowCount();
  }
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const std::uint8_t f = deletion.Flags[i];
    records_[i] = TRecordEntry{(f & kVisible) != 0, (f & kChecked) != 0, (f & kGrouped) != 0};
  }
  if (groupsShown) {
    NumberGroups();
  } else {
    groupNumbers_.clear();
    groupSizes_.clear();
  }
  RestoreView(deletion);
  return true;
}

// Undo and redo of a change of the marks trade the marks of now for the step's (after
// reading the file as the step read it, for a step that read it again).
void TDupDocument::SwapMarks(std::vector<TDeletion>& from, std::vector<TDeletion>& to) {
  if (from.back().Read) {
    SwapReread(from, to);
    return;
  }
  TDeletion step = std::move(from.back());
  from.pop_back();
  {
    TWaitCursor cursor(host_);
    TUpdateLock lock(host_);
    host_.ClearSelection();
    TDeletion now = MarksStep();
    now.Name = step.Name;
    to.push_back(std::move(now));
    RestoreMarks(step);
  }
  DropOldFlags();
  if (focusedRecord_ && *focusedRecord_ < records_.size()) host_.ScrollIntoView(*focusedRecord_);
}

void TDupDocument::Undo() {
  if (undo_.empty()) return;
  resultText_.clear();
  if (undo_.back().MarksOnly) {
    SwapMarks(undo_, redo_);
    return;
  }
  TDeletion deletion = std::move(undo_.back());
  undo_.pop_back();
  const std::size_t count = deletion.Rows.Count();
  {
    TWaitCursor cursor(host_);
    TUpdateLock lock(host_);
    host_.ClearSelection();
    if (!table_.PutBackRows(deletion.Rows)) {
      // The rows belong to a table that is gone; nothing in the history fits any more.
      ClearHistory();
      return;
    }
    if (deletion.HasHeader != HasHeader) {
      // The restored rows may include the one that now names the columns.
      FillRecords();
    } else {
      records_.resize(RecordCountOfTable());
      if (!SnapshotFits(deletion) || !RestoreSnapshot(deletion)) {
        groupMemo_.reset();
        focusedRecord_.reset();
        FindDuplicates();
        if (oneDup_) SetOneDup(false);
      }
    }
  }
  if (focusedRecord_ && *focusedRecord_ < records_.size()) host_.ScrollIntoView(*focusedRecord_);
  // Only the places are needed to redo; the rest is taken afresh then.
  std::vector<std::uint8_t>().swap(deletion.Flags);
  std::vector<std::uint32_t>().swap(deletion.RemovedGroups);
  std::vector<std::uint32_t>().swap(deletion.RemovedTexts);
  redo_.push_back(std::move(deletion));
  resultText_ = RestoredRecordsText(count);
}

void TDupDocument::Redo() {
  if (redo_.empty()) return;
  resultText_.clear();
  if (redo_.back().MarksOnly) {
    SwapMarks(redo_, undo_);
    return;
  }
  std::vector<std::size_t> places = redo_.back().Rows.Places();
  if (places.empty() || places.back() >= table_.RowCount()) {
    ClearHistory();
    return;
  }
  if (HasHeader && places.front() == 0) {
    // Removed while the first row was a record; now it names the columns and stays.
    redo_.clear();
    return;
  }

  // As the deletion did: the focused record stays in view when it is not removed.
  const std::size_t firstRow = HasHeader ? 1 : 0;
  std::optional<std::size_t> remembered;
  std::size_t removedBeforeRemembered = 0;
  if (focusedRecord_ && *focusedRecord_ < records_.size()) {
    const std::size_t row = firstRow + *focusedRecord_;
    const auto at = std::lower_bound(places.begin(), places.end(), row);
    if (records_[*focusedRecord_].Visible && (at == places.end() || *at != row)) {
      remembered = focusedRecord_;
      removedBeforeRemembered = static_cast<std::size_t>(std::distance(places.begin(), at));
    }
  }
  const std::size_t count = places.size();
  {
    TWaitCursor cursor(host_);
    TUpdateLock lock(host_);
    host_.ClearSelection();
    TakeOutRows(std::move(places), SnapshotForDeletion(), true);
    // Only now: a redo that ran out of memory is still there to be tried again.
    redo_.pop_back();
    FinishRemoval(remembered, removedBeforeRemembered);
  }
  resultText_ = RemovedRecordsText(count);
}

}  // namespace zd

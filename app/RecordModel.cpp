/*
 * Shows the document's visible records as table rows through rows_, a map from row to record index
 * that rebuildRows derives from the document after every reset. Bulk changes go between
 * beginDocumentChange and endDocumentChange; the order setters called in that window only record
 * the new mode, and the closing call rebuilds the rows once. Cells are read from the document on
 * demand. The one write, the check box in column 0, goes straight to the document and repaints
 * that single cell.
 */
#include "app/RecordModel.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>

#include "app/Text.h"
#include "core/RecordOrder.h"

namespace zd {

RecordModel::RecordModel(TDupDocument& doc, QObject* parent)
    : QAbstractTableModel(parent),
      doc_(doc),
      fixedBackground_(QApplication::palette().color(QPalette::Button)) {
  // The column-0 background is taken from the palette once, here; data() hands back this stored
  // colour.
  rebuildRows();
}

void RecordModel::beginDocumentChange() {
  // Nested begin calls collapse into one reset, so endDocumentChange must be called once for the
  // whole change.
  if (changing_) return;
  beginResetModel();
  changing_ = true;
  rows_.clear();
  rowOf_.clear();
  columns_ = 0;
  groupColumn_ = false;
}

void RecordModel::endDocumentChange() {
  // Calling end without begin still pairs beginResetModel with endResetModel, so the view always
  // gets a matched reset.
  if (!changing_) beginResetModel();
  rebuildRows();
  changing_ = false;
  endResetModel();
}

void RecordModel::setGroupOrder(bool on) {
  if (on == groupOrder_) return;
  const bool wasChanging = changing_;
  // Inside a bulk change only the flag changes; endDocumentChange rebuilds with it.
  if (!wasChanging) beginResetModel();
  groupOrder_ = on;
  if (on) sortColumn_ = -1;
  if (!wasChanging) {
    rebuildRows();
    endResetModel();
  }
}

void RecordModel::setSortColumn(int column, Qt::SortOrder order) {
  // This returns early when the column is unchanged and either both are -1 or the order matches.
  // Passing -1 leaves group order as it is.
  if (column == sortColumn_ && (column < 0 || order == sortOrder_)) return;
  const bool wasChanging = changing_;
  if (!wasChanging) beginResetModel();
  sortColumn_ = column;
  sortOrder_ = order;
  if (column >= 0) groupOrder_ = false;
  if (!wasChanging) {
    rebuildRows();
    endResetModel();
  }
}

void RecordModel::rebuildRows() {
  const auto& records = doc_.Records();
  rows_.clear();
  rowOf_.clear();
  rows_.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].Visible) rows_.push_back(std::uint32_t(i));
  records_ = records.size();
  documentColumns_ = int(doc_.Columns().size());
  const std::vector<std::uint32_t>& groups = doc_.GroupNumbers();
  // Group order shows the column only when every record has a group number. Otherwise the rows
  // stay in record order with no "Skupina" column.
  groupColumn_ = groupOrder_ && groups.size() == records.size() && !groups.empty();
  columns_ = documentColumns_ + (groupColumn_ ? 1 : 0);
  if (groupColumn_) {
    // A counting sort by group number keeps record order within each group; number 0
    // (no group) goes last.
    const std::size_t groupCount = doc_.GroupSizes().size();
    std::vector<std::uint32_t> start(groupCount + 2, 0);
    auto slot = [&](std::uint32_t record) {
      const std::uint32_t n = groups[record];
      return n == 0 ? groupCount : std::size_t(n) - 1;
    };
    // Each count goes one slot ahead, so after the prefix sum start[s] is the first position of
    // slot s. With 2 groups and records 0..3 in groups [2,0,1,2], the slots are [1,2,0,1], start
    // becomes [0,1,3,4], and the rows come out as [2,0,3,1].
    for (std::uint32_t record : rows_) ++start[slot(record) + 1];
    for (std::size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
    std::vector<std::uint32_t> ordered(rows_.size());
    for (std::uint32_t record : rows_) ordered[start[slot(record)]++] = record;
    rows_ = std::move(ordered);
  } else if (sortColumn_ >= documentColumns_) {
    sortColumn_ = -1;  // the column went with the file it belonged to
  } else if (sortColumn_ >= 0) {
    SortRecordsByColumn(doc_, std::size_t(sortColumn_), sortOrder_ == Qt::DescendingOrder, rows_);
  }
  // rowOf_ is needed only when rows leave record order. In record order it stays empty, and
  // rowOfRecord falls back to a binary search.
  if (groupColumn_ || sortColumn_ >= 0) {
    rowOf_.assign(records.size(), -1);
    for (std::size_t row = 0; row < rows_.size(); ++row) rowOf_[rows_[row]] = std::int32_t(row);
  }
  // Keep the allocation proportionate after a large table was replaced by a small one.
  if (rows_.capacity() > 2 * rows_.size() + 1024) rows_.shrink_to_fit();
}

std::optional<int> RecordModel::rowOfRecord(std::size_t record) const {
  // rowOf_ is also empty during a bulk change, but rows_ is empty then too, so every look-up
  // returns nothing.
  if (!rowOf_.empty()) {
    if (record >= rowOf_.size() || rowOf_[record] < 0) return std::nullopt;
    return rowOf_[record];
  }
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), record);
  if (it == rows_.end() || *it != record) return std::nullopt;
  return int(it - rows_.begin());
}

int RecordModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int RecordModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

namespace {

// A grid row is one line high: a value's line breaks are drawn as this mark (one for CR
// LF, one for a lone CR or LF), and the tooltip shows the value as it is.
constexpr QChar kLineBreakMark(0x23CE);

bool HasLineBreak(const std::u16string& text) {
  return text.find_first_of(u"\r\n") != std::u16string::npos;
}

QString OneLine(const std::u16string& text) {
  QString line;
  line.reserve(qsizetype(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      line += kLineBreakMark;
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line += QChar(c);
    }
  }
  return line;
}

}  // namespace

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  // A valid index is always below rows_.size(), because checkIndex checks it against rowCount.
  const std::size_t record = rows_[std::size_t(index.row())];
  // A record removed behind the model's back (outside a bulk change) shows nothing rather
  // than reading past the end.
  if (record >= doc_.Records().size()) return {};
  if (index.column() == groupColumn()) {
    const std::uint32_t number =
        record < doc_.GroupNumbers().size() ? doc_.GroupNumbers()[record] : 0;
    // Number 0 means no group; a number above GroupSizes means the sizes no longer match, so the
    // cell stays empty.
    if (number == 0 || number > doc_.GroupSizes().size()) return {};
    if (role == Qt::DisplayRole) {
      // A group with look-alikes says so: its members are a guess for the user to judge.
      const QString text = QStringLiteral("%1 / %2").arg(number).arg(doc_.GroupSizes()[number - 1]);
      return doc_.GroupHasSimilar(number) ? QStringLiteral("≈ ") + text : text;
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    return {};
  }
  // Column 0 holds the row number with the check box: it is right-aligned, grey, and has no
  // tooltip.
  const bool fixed = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole: {
      const std::u16string text = doc_.CellText(record, std::size_t(index.column()));
      // "a\r\nb\nc" is shown as a, mark, b, mark, c: CR LF counts as one break.
      return HasLineBreak(text) ? OneLine(text) : toQString(text);
    }
    case Qt::ToolTipRole: {
      if (fixed) return {};
      const std::u16string text = doc_.CellText(record, std::size_t(index.column()));
      // The tooltip appears only when the grid shows the value altered, with its breaks replaced
      // by marks.
      if (!HasLineBreak(text)) return {};
      return toQString(text);
    }
    case Qt::CheckStateRole:
      if (!fixed) return {};
      return doc_.Records()[record].Checked ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
      if (!fixed) return {};
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
      if (!fixed) return {};
      return fixedBackground_;
    case kTypoMarksRole: {
      if (fixed) return {};
      const std::vector<std::uint8_t> marks =
          doc_.TypoDifferences(record, std::size_t(index.column()));
      if (marks.empty()) return {};
      return QByteArray(reinterpret_cast<const char*>(marks.data()), qsizetype(marks.size()));
    }
    default:
      return {};
  }
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
  if (section == groupColumn()) {
    if (role == Qt::DisplayRole) return QStringLiteral("Skupina");
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    return {};
  }
  if (role == Qt::DisplayRole) return toQString(doc_.Columns()[std::size_t(section)].Text);
  if (role == Qt::TextAlignmentRole && section == 0)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags RecordModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The row-number column carries the check box and stays grey: it is never selected.
  if (index.column() == 0) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  // Cells are read-only: no ItemIsEditable, so nothing can be typed into them.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool RecordModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != 0 ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return false;
  const std::size_t record = rows_[std::size_t(index.row())];
  if (record >= doc_.Records().size()) return false;
  // The check mark is stored in the document; the view learns of it only through the dataChanged
  // below.
  doc_.SetChecked(record, value.toInt() == Qt::Checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

void RecordModel::checksChanged() {
  // With no rows, index(-1, 0) would be invalid, so nothing is emitted.
  if (rows_.empty()) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

}  // namespace zd

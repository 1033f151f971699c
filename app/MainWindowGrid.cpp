// The window's side of the grid: its cursor and the document's focus, the order of the
// rows, reviewing the groups, column widths across changes.

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"
#include "app/Text.h"

namespace zd {

void TfrmZdvojky::acGroupOrderExecute(bool on) {
  {
    const QSignalBlocker blocker(cbGroupOrder_);
    cbGroupOrder_->setChecked(on);
  }
  if (busy_) return;  // the model takes the order at the end of the operation
  captureColumns();
  model_->beginDocumentChange();
  model_->setGroupOrder(on);
  refreshFromDocument();
  if (const auto record = doc_.FocusedRecord()) scrollRecordIntoView(*record);
}

// ---- Reviewing the groups ----

void TfrmZdvojky::moveToGroup(int step) {
  if (busy_ || model_->changing() || model_->rowCount() == 0) return;
  const std::vector<std::uint32_t>& numbers = doc_.GroupNumbers();
  auto groupOfRow = [&](int row) -> std::uint32_t {
    const std::size_t record = model_->recordOfRow(row);
    return record < numbers.size() ? numbers[record] : 0;
  };
  const QModelIndex current = vstTable_->currentIndex();
  int row = current.isValid() ? current.row() : (step > 0 ? -1 : model_->rowCount());
  const std::uint32_t from = row >= 0 && row < model_->rowCount() ? groupOfRow(row) : 0;
  // Forward: the first row of another group. Backward: past the rows of the current
  // group, then to the first row of the group before it.
  for (row += step; row >= 0 && row < model_->rowCount(); row += step) {
    const std::uint32_t group = groupOfRow(row);
    if (group == 0 || group == from) continue;
    if (step < 0) {
      while (row > 0 && groupOfRow(row - 1) == group) --row;
    }
    const int column =
        std::clamp(int(doc_.FocusedColumn()), 1, std::max(1, model_->documentColumnCount() - 1));
    vstTable_->setCurrentIndex(model_->index(row, column));
    vstTable_->scrollTo(model_->index(row, column));
    return;
  }
}

void TfrmZdvojky::acNextGroupExecute() { moveToGroup(1); }

void TfrmZdvojky::acPrevGroupExecute() { moveToGroup(-1); }

void TfrmZdvojky::acKeepThisExecute() {
  changeFocusedGroup([&](std::size_t record) { doc_.KeepOnlyRecord(record); });
}

void TfrmZdvojky::acNotDupsExecute() {
  changeFocusedGroup([&](std::size_t record) { doc_.UncheckGroup(record); });
}

void TfrmZdvojky::changeFocusedGroup(const std::function<void(std::size_t record)>& change) {
  if (busy_ || model_->changing()) return;
  if (const auto record = doc_.FocusedRecord()) {
    change(*record);
    model_->checksChanged();
    syncWidgets();
  }
}

void TfrmZdvojky::sortByColumn(int column, Qt::SortOrder order) {
  if (busy_) return;
  if (column >= 0 && acGroupOrder_->isChecked()) {
    // A column order replaces the group order; the model turns it off itself.
    const QSignalBlocker action(acGroupOrder_), box(cbGroupOrder_);
    acGroupOrder_->setChecked(false);
    cbGroupOrder_->setChecked(false);
  }
  SetWaitCursor(true);
  captureColumns();
  model_->beginDocumentChange();
  model_->setSortColumn(column, order);
  refreshFromDocument();
  SetWaitCursor(false);
  if (const auto record = doc_.FocusedRecord()) scrollRecordIntoView(*record);
}

void TfrmZdvojky::vstTableToggleOneDup() {
  if (!busy_) cbOneDup_->toggle();
}

void TfrmZdvojky::vstTableToggleChecked() {
  if (busy_ || model_->changing()) return;
  const auto record = doc_.FocusedRecord();
  if (!record || *record >= doc_.Records().size()) return;
  const auto row = model_->rowOfRecord(*record);
  if (!row) return;
  // Through the model, as a click on the check box goes, so the view and counts follow.
  const bool checked = doc_.Records()[*record].Checked;
  model_->setData(model_->index(*row, 0), checked ? Qt::Unchecked : Qt::Checked,
                  Qt::CheckStateRole);
}

void TfrmZdvojky::vstTableCurrentChanged(const QModelIndex& current, const QModelIndex&) {
  if (syncing_ || model_->changing() || busy_) return;
  if (!current.isValid()) {
    doc_.SetFocus(std::nullopt, doc_.FocusedColumn());
    return;
  }
  const int columns = model_->documentColumnCount();
  if ((current.column() == 0 || current.column() >= columns) && columns > 1) {
    // The row-number and group columns take no focus: the record is focused in the
    // column that was focused before.
    const int column = std::clamp(int(doc_.FocusedColumn()), 1, columns - 1);
    vstTable_->selectionModel()->setCurrentIndex(model_->index(current.row(), column),
                                                 QItemSelectionModel::NoUpdate);
    return;
  }
  doc_.SetFocus(model_->recordOfRow(current.row()), std::size_t(current.column()));
}

void TfrmZdvojky::refreshFromDocument() {
  model_->setGroupOrder(acGroupOrder_->isChecked());
  model_->endDocumentChange();
  const auto& columns = doc_.Columns();
  bool sameColumns = columns.size() == columnTexts_.size();
  for (std::size_t i = 0; sameColumns && i < columns.size(); ++i)
    sameColumns = columns[i].Text == columnTexts_[i];
  applyingWidths_ = true;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    int width = sameColumns ? columnWidths_[i] : px(columns[i].Width);
    // A column the user widened or narrowed before, in this run or an earlier one,
    // opens at that width.
    if (!sameColumns && i > 0) width = rememberedWidths_.value(toQString(columns[i].Text), width);
    vstTable_->setColumnWidth(int(i), width);
  }
  if (!columns.empty())
    vstTable_->setColumnWidth(0, vstTable_->rowNumberWidth(doc_.Records().size()));
  applyingWidths_ = false;
  placeGroupColumn();
  syncWidgets();
  if (pendingScroll_) scrollRecordIntoView(*std::exchange(pendingScroll_, std::nullopt));
}

void TfrmZdvojky::syncCurrent() {
  QItemSelectionModel* selection = vstTable_->selectionModel();
  std::optional<int> row;
  if (const auto record = doc_.FocusedRecord()) row = model_->rowOfRecord(*record);
  const int columns = model_->documentColumnCount();

  syncing_ = true;
  // Showing the document's cursor is not a reason to scroll; the document asks for
  // that itself where it wants it.
  const bool autoScroll = vstTable_->hasAutoScroll();
  vstTable_->setAutoScroll(false);
  if (row && columns > 0) {
    int column = int(std::min<std::size_t>(doc_.FocusedColumn(), std::size_t(columns - 1)));
    if (column == 0 && columns > 1) column = 1;
    const QModelIndex index = model_->index(*row, column);
    if (selection->currentIndex() != index)
      selection->setCurrentIndex(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (!selection->isRowSelected(*row))
      selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selection->clearCurrentIndex();
    selection->clearSelection();
  }
  vstTable_->setAutoScroll(autoScroll);
  syncing_ = false;
}

void TfrmZdvojky::scrollRecordIntoView(std::size_t record) {
  const auto row = model_->rowOfRecord(record);
  if (!row || model_->columnCount() == 0) return;
  QScrollBar* sideways = vstTable_->horizontalScrollBar();
  const int keep = sideways->value();
  vstTable_->scrollTo(model_->index(*row, 0), QAbstractItemView::EnsureVisible);
  sideways->setValue(keep);
}

void TfrmZdvojky::placeGroupColumn() {
  const int column = model_->groupColumn();
  if (column < 0) return;
  QHeaderView* header = vstTable_->horizontalHeader();
  // A reset puts every column back in its own place.
  if (header->visualIndex(column) != 1) header->moveSection(header->visualIndex(column), 1);
  vstTable_->setColumnWidth(
      column,
      std::max(px(56),
               vstTable_->fontMetrics().horizontalAdvance(QStringLiteral("Skupina")) + px(12)));
}

void TfrmZdvojky::captureColumns() {
  columnTexts_.clear();
  columnWidths_.clear();
  for (int i = 0; i < model_->documentColumnCount(); ++i) {
    columnTexts_.push_back(
        toU16(model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString()));
    columnWidths_.push_back(vstTable_->columnWidth(i));
  }
}

}  // namespace zd

#pragma once
// The table view's model: an adapter that shows the document's visible records, one row
// each, in record order or group by group. It owns nothing: the window owns the document
// and tells the model when the document changed in bulk.

#include <QAbstractTableModel>
#include <QColor>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/DupDocument.h"

namespace zd {

class RecordModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RecordModel(TDupDocument& doc, QObject* parent = nullptr);

  // Between these two calls the document may change in any way; the model shows no rows
  // meanwhile, so a repaint cannot reach a record that no longer exists. The row map is
  // rebuilt once at the end: hiding or showing a million records is one reset.
  void beginDocumentChange();
  void endDocumentChange();
  bool changing() const { return changing_; }

  // Group order: the rows go group by group (groups in the order of their first members,
  // members in record order; records in no group last), with a "Skupina" column of each
  // record's group number and size, as long as the document has groups. Off: record
  // order, no such column. One reset.
  void setGroupOrder(bool on);
  bool groupOrder() const { return groupOrder_; }
  // The "Skupina" column comes after the document's columns (the view moves it next to
  // the row numbers), so that every other column has the document's number; -1 when it
  // is not shown.
  int groupColumn() const { return groupColumn_ ? documentColumns_ : -1; }

  // Column order: the shown records by the values of one document column, ascending or
  // descending (equal values in record order); -1 for record order. Group order and a
  // column order exclude each other: either one turns the other off. One reset. A
  // column order lasts through the document's changes as long as its column exists.
  void setSortColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }
  int documentColumnCount() const { return documentColumns_; }

  // Row of a record, or nothing when the record is hidden (or out of range).
  std::optional<int> rowOfRecord(std::size_t record) const;
  std::size_t recordOfRow(int row) const { return rows_[std::size_t(row)]; }
  // The shown records, row by row.
  const std::vector<std::uint32_t>& rows() const { return rows_; }
  const TDupDocument& document() const { return doc_; }
  // Number of records the document had at the last reset.
  std::size_t recordCount() const { return records_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Per UTF-16 unit of a key cell's text (a QByteArray, 1 where it differs from the
  // group's first member) for a member of a group with look-alikes; none otherwise.
  static constexpr int kTypoMarksRole = Qt::UserRole + 1;

  // The document changed check marks of records anywhere: the check boxes repaint.
  void checksChanged();

 private:
  void rebuildRows();

  TDupDocument& doc_;
  // Visible row -> record index: ascending in record order, so the reverse look-up is a
  // binary search; in group order the reverse look-up has a table of its own.
  std::vector<std::uint32_t> rows_;
  std::vector<std::int32_t> rowOf_;  // record -> row, -1 when hidden; group or column order
  std::size_t records_ = 0;
  int columns_ = 0;
  int documentColumns_ = 0;
  bool groupOrder_ = false;
  bool groupColumn_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  bool changing_ = false;
  QColor fixedBackground_;
};

}  // namespace zd

#pragma once
// The table view's model: an adapter that shows the document's visible records, one row
// each, in record order. It owns nothing: the window owns the document and tells the
// model when the document changed in bulk.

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

  // Row of a record, or nothing when the record is hidden (or out of range).
  std::optional<int> rowOfRecord(std::size_t record) const;
  std::size_t recordOfRow(int row) const { return rows_[std::size_t(row)]; }
  // Number of records the document had at the last reset.
  std::size_t recordCount() const { return records_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  void rebuildRows();

  TDupDocument& doc_;
  // Visible row -> record index, ascending, so the reverse look-up is a binary search.
  std::vector<std::uint32_t> rows_;
  std::size_t records_ = 0;
  int columns_ = 0;
  bool changing_ = false;
  QColor fixedBackground_;
};

}  // namespace zd

#pragma once
// The grid of records: a table view with uniform row heights, a row-number column that
// stays at the left edge when the view scrolls sideways and never takes the cell focus,
// the keys of the one-record view and check marks, headers that ask for an order, and a
// context menu on both parts.

#include <QTableView>

namespace zd {

class RecordView : public QTableView {
  Q_OBJECT

 public:
  explicit RecordView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  void setSelectionModel(QItemSelectionModel* selectionModel) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  // Row heights and the header height follow the font; every row has the same height,
  // so scrolling a million rows computes nothing per row.
  void applyMetrics();

  // The overlay that keeps the row-number column in place (shares model and selection).
  QTableView* fixedColumnView() const { return fixed_; }

  // As wide as the row number of the last of `records` needs, with its check box.
  int rowNumberWidth(std::size_t records) const;

 signals:
  // Enter with Ctrl held (other modifiers allowed).
  void ctrlEnterPressed();
  // Space alone: the focused record's check mark.
  void spacePressed();
  // The context menu is asked for (the right button, the menu key), at this place of the
  // screen; a right click has selected the record under the mouse first.
  void contextMenuRequested(const QPoint& globalPos);

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeFixedColumn();
  // The arrow of the model's column order in both headers.
  void showSortIndicator();

  QTableView* fixed_ = nullptr;
};

}  // namespace zd

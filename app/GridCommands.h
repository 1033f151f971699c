#pragma once
// What the grid offers beyond moving through it: the context menu (the one-record view,
// check marks, copying), copying the selected records for a spreadsheet, sorting by a
// header click and the find bar. The window decides what a command does to the document;
// these only ask it (the one-record view, a new order) or go through the model.

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPoint;

namespace zd {

class FindBar;
class RecordModel;
class RecordView;

class GridCommands : public QObject {
  Q_OBJECT

 public:
  // `parent` is the window: the actions and the find bar belong to it.
  GridCommands(RecordView* view, RecordModel* model, QWidget* parent);

  QAction* showGroupAction() const { return showGroup_; }
  QAction* checkAction() const { return check_; }
  QAction* uncheckAction() const { return uncheck_; }
  QAction* copyAction() const { return copy_; }
  QAction* findAction() const { return find_; }
  QAction* findNextAction() const { return findNext_; }
  QAction* findPreviousAction() const { return findPrevious_; }
  FindBar* findBar() const { return findBar_; }

  // More items for the context menu, after a separator (the review of look-alikes).
  void addMenuActions(const QList<QAction*>& actions);

  // The selected records, row by row, as tab-separated text with a header line of the
  // shown value columns; a value with a tab, a line break or a quote is quoted as
  // spreadsheets expect.
  QString selectedRecordsText() const;

 signals:
  // Ctrl+Enter's command from the menu.
  void oneRecordViewToggled();
  // A header click asks for this order (column -1: record order).
  void sortRequested(int column, Qt::SortOrder order);

 private:
  void showMenu(const QPoint& globalPos);
  void setSelectedChecked(bool checked);
  void headerClicked(int section);
  void find(bool backward);
  QList<int> selectedRows() const;

  RecordView* view_;
  RecordModel* model_;
  QAction* showGroup_ = nullptr;
  QAction* check_ = nullptr;
  QAction* uncheck_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* find_ = nullptr;
  QAction* findNext_ = nullptr;
  QAction* findPrevious_ = nullptr;
  QList<QAction*> extra_;
  FindBar* findBar_ = nullptr;
};

}  // namespace zd

/*
 * Makes the grid's commands: actions for the one-record view, check marks, copying and finding,
 * the context menu that offers them, and the find bar, which belongs to the window. Commands that
 * change the document only emit signals for the window; check marks go through the model's
 * setData, and finding goes to FindInRecords over the model's rows. Every command reads the
 * selection through selectedRows, which gives nothing while the model is changing, so none of them
 * acts then. Header clicks from both the main and the fixed column view cycle the sort order.
 */
#include "app/GridCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <algorithm>
#include <optional>

#include "app/FindBar.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"
#include "app/Text.h"
#include "core/RecordOrder.h"

namespace zd {

namespace {

// A spreadsheet reads a pasted value in quotes when it holds what would split it.
QString ForSpreadsheet(const QString& value) {
  // Example: a"b is returned as it is, while "ab becomes """ab" (inner quotes doubled, then
  // wrapped).
  if (!value.contains(QLatin1Char('\t')) && !value.contains(QLatin1Char('\n')) &&
      !value.contains(QLatin1Char('\r')) && !value.startsWith(QLatin1Char('"')))
    return value;
  QString quoted = value;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

GridCommands::GridCommands(RecordView* view, RecordModel* model, QWidget* parent)
    : QObject(parent), view_(view), model_(model) {
  auto make = [this](const char* name, const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    return action;
  };
  showGroup_ = make("acShowGroup", QStringLiteral("Zobrazit jen zdvojky tohoto záznamu"),
                    QKeySequence(Qt::CTRL | Qt::Key_Return));
  showGroup_->setCheckable(true);
  check_ = make("acCheck", QStringLiteral("Označit"), {});
  uncheck_ = make("acUncheck", QStringLiteral("Odznačit"), {});
  copy_ = make("acCopy", QStringLiteral("Kopírovat"), QKeySequence::Copy);
  find_ = make("acFind", QStringLiteral("Najít…"), QKeySequence::Find);
  findNext_ = make("acFindNext", QStringLiteral("Najít další"), QKeySequence::FindNext);
  findPrevious_ =
      make("acFindPrevious", QStringLiteral("Najít předchozí"), QKeySequence::FindPrevious);
  // The grid's own Ctrl+C would copy one cell; this one copies whole records. The
  // one-record view's Ctrl+Enter is the grid's own key, shown here only as a hint.
  copy_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  view_->addAction(copy_);

  // A child of the window, which places it in its own layout.
  findBar_ = new FindBar(parent);

  connect(showGroup_, &QAction::triggered, this, &GridCommands::oneRecordViewToggled);
  connect(check_, &QAction::triggered, this, [this] { setSelectedChecked(true); });
  connect(uncheck_, &QAction::triggered, this, [this] { setSelectedChecked(false); });
  connect(copy_, &QAction::triggered, this, [this] {
    const QString text = selectedRecordsText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
  });
  connect(find_, &QAction::triggered, findBar_, &FindBar::open);
  connect(findNext_, &QAction::triggered, this, [this] { find(false); });
  connect(findPrevious_, &QAction::triggered, this, [this] { find(true); });
  connect(findBar_, &FindBar::findNext, this, [this] { find(false); });
  connect(findBar_, &FindBar::findPrevious, this, [this] { find(true); });
  connect(findBar_, &FindBar::closed, view_, [this] { view_->setFocus(Qt::OtherFocusReason); });

  connect(view_, &RecordView::contextMenuRequested, this, &GridCommands::showMenu);
  // The fixed column view has a header of its own, so both are connected.
  for (QHeaderView* header :
       {view_->horizontalHeader(), view_->fixedColumnView()->horizontalHeader()})
    connect(header, &QHeaderView::sectionClicked, this, &GridCommands::headerClicked);
}

void GridCommands::addMenuActions(const QList<QAction*>& actions) { extra_ += actions; }

QList<int> GridCommands::selectedRows() const {
  QList<int> rows;
  const QItemSelectionModel* selection = view_->selectionModel();
  // Empty while the model reports a change in progress, so every command that uses the selection
  // does nothing then.
  if (!selection || model_->changing()) return rows;
  // Ranges can overlap, so rows are collected, sorted and made unique: ranges 2–4 and 3–5 give 2,
  // 3, 4, 5.
  for (const QItemSelectionRange& range : selection->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows << row;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

QString GridCommands::selectedRecordsText() const {
  const QList<int> rows = selectedRows();
  if (rows.isEmpty()) return {};
  QList<int> columns;
  // Column 0 holds the check marks and is left out; the other columns are taken in model order,
  // hidden ones skipped.
  for (int c = 1; c < model_->documentColumnCount(); ++c)
    if (!view_->isColumnHidden(c)) columns << c;
  const TDupDocument& doc = model_->document();
  QString text;
  auto addLine = [&text](const QStringList& values) {
    text += values.join(QLatin1Char('\t'));
    text += QLatin1Char('\n');
  };
  QStringList values;
  for (int c : columns) values << ForSpreadsheet(toQString(doc.Columns()[std::size_t(c)].Text));
  addLine(values);
  for (int row : rows) {
    values.clear();
    // Grid row numbers become document records through the model, since the shown order can differ
    // from the file's.
    const std::size_t record = model_->recordOfRow(row);
    for (int c : columns) values << ForSpreadsheet(toQString(doc.CellText(record, std::size_t(c))));
    addLine(values);
  }
  return text;
}

void GridCommands::showMenu(const QPoint& globalPos) {
  const bool any = !selectedRows().isEmpty();
  // The items are set again on each opening to match the selection; the one-record view stays
  // enabled while it is on, even with nothing selected, so it can be turned off.
  showGroup_->setChecked(model_->document().OneDup());
  showGroup_->setEnabled(any || model_->document().OneDup());
  check_->setEnabled(any);
  uncheck_->setEnabled(any);
  copy_->setEnabled(any);
  QMenu menu(view_);
  menu.setObjectName(QStringLiteral("pmGrid"));
  menu.addAction(showGroup_);
  menu.addSeparator();
  menu.addAction(check_);
  menu.addAction(uncheck_);
  menu.addSeparator();
  menu.addAction(copy_);
  if (!extra_.isEmpty()) {
    menu.addSeparator();
    menu.addActions(extra_);
  }
  menu.exec(globalPos);
  // Ctrl+C and the Úpravy menu copy whatever is selected by then.
  copy_->setEnabled(true);
}

void GridCommands::setSelectedChecked(bool checked) {
  // Through the model, as a click on the check box goes, so the view and counts follow.
  for (int row : selectedRows())
    model_->setData(model_->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                    Qt::CheckStateRole);
}

void GridCommands::headerClicked(int section) {
  // A negative section or the group column gives no order, and nothing happens while the model is
  // changing.
  if (section < 0 || section == model_->groupColumn() || model_->changing()) return;
  // Ascending, descending, then the file's order again.
  if (model_->sortColumn() != section)
    emit sortRequested(section, Qt::AscendingOrder);
  else if (model_->sortOrder() == Qt::AscendingOrder)
    emit sortRequested(section, Qt::DescendingOrder);
  else
    emit sortRequested(-1, Qt::AscendingOrder);
}

void GridCommands::find(bool backward) {
  // With the bar hidden or empty, F3 only opens it, so that there is something to look for.
  if (findBar_->isHidden() || findBar_->text().isEmpty()) {
    findBar_->open();
    return;
  }
  const int rows = model_->rowCount();
  if (rows == 0 || model_->changing()) {
    findBar_->setNotFound(true);
    return;
  }
  const QModelIndex current = view_->currentIndex();
  std::size_t start = 0;
  // The search starts one row past the current one and wraps: with 10 rows and row 9 current,
  // forward starts at 0; backward from row 0 starts at 9. With no current row, forward starts at 0
  // and backward at the last row.
  if (current.isValid())
    start = backward ? std::size_t((current.row() + rows - 1) % rows)
                     : std::size_t((current.row() + 1) % rows);
  else if (backward)
    start = std::size_t(rows - 1);
  TTextFinder finder(toU16(findBar_->text()));
  const std::optional<std::size_t> row =
      FindInRecords(model_->document(), model_->rows(), start, backward, finder);
  findBar_->setNotFound(!row);
  if (!row) return;
  // Keeps the user's column when it is a document column; otherwise column 1, or 0 when the model
  // has a single column.
  const int column =
      current.isValid() && current.column() > 0 && current.column() < model_->documentColumnCount()
          ? current.column()
          : std::min(1, model_->columnCount() - 1);
  const QModelIndex found = model_->index(int(*row), column);
  // The whole found row is selected and made current.
  view_->selectionModel()->setCurrentIndex(
      found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view_->scrollTo(found);
}

}  // namespace zd

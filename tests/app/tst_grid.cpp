// The grid as people know it from spreadsheets and file managers: the context menu, copying
// records, sorting by a header click, the find bar and the row-number column.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include "WindowTest.h"
#include "app/FindBar.h"

using namespace zd::test;

class TestGrid : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { setUpWindowTests(); }
  void init() { openWindow(peoplePath_); }
  void cleanup() { window_.reset(); }

  void contextMenuSelectsTheRecordAndMarksSelection();
  void copyGivesTabSeparatedRecordsWithHeader();
  void headerClicksSortInThreeStatesStably();
  void sortAndGroupOrderTurnEachOtherOff();
  void findBarGoesRoundAndSaysWhenNothingMatches();
  void rowNumbersStayInPlaceAfterEndAndHome();
  void rowNumberColumnFitsTheLargestNumber();

 private:
  std::vector<std::size_t> shownRecords() const {
    std::vector<std::size_t> records;
    for (int row = 0; row < window_->model()->rowCount(); ++row)
      records.push_back(window_->model()->recordOfRow(row));
    return records;
  }
  bool checked(std::size_t record) const { return window_->document().Records()[record].Checked; }
  void clickHeader(int column) {
    QHeaderView* header = window_->table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
};

void TestGrid::contextMenuSelectsTheRecordAndMarksSelection() {
  zd::RecordView* view = window_->table();
  const QStringList items =
      chooseFromContextMenu(view->viewport(), cellCenter(3, kSurname), "acCheck");
  // The review of the groups follows what the grid itself offers.
  QCOMPARE(items,
           QStringList({"acShowGroup:e", "-", "acCheck:e", "acUncheck:e", "-", "acCopy:e", "-",
                        "acKeepThis:e", "acNotDups:e", "acNextGroup:e", "acPrevGroup:e"}));
  QCOMPARE(view->currentIndex().row(), 3);
  QVERIFY(checked(3));
  QCOMPARE(window_->document().ToDeleteCount(), std::size_t(1));

  // A right click inside the selection keeps it: the marks go to all selected records.
  view->selectionModel()->select(QItemSelection(index(0, 1), index(3, 1)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  chooseFromContextMenu(view->viewport(), cellCenter(1, kSurname), "acCheck");
  for (std::size_t r : {0, 1, 2, 3}) QVERIFY(checked(r));
  QVERIFY(!checked(4));
  chooseFromContextMenu(view->viewport(), cellCenter(2, kSurname), "acUncheck");
  for (std::size_t r : {0, 1, 2, 3}) QVERIFY(!checked(r));

  // The one-record view's item is checked while it is on.
  chooseFromContextMenu(view->viewport(), cellCenter(0, kSurname), "acShowGroup");
  QVERIFY(child<QCheckBox>("cbOneDup")->isChecked());
  QVERIFY(chooseFromContextMenu(view->viewport(), cellCenter(0, kSurname))
              .contains(QStringLiteral("acShowGroup:ec")));
}

void TestGrid::copyGivesTabSeparatedRecordsWithHeader() {
  zd::RecordView* view = window_->table();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCenter(3, kSurname));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCenter(0, 1));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           QStringLiteral("Jméno\tPříjmení\tObec\nJan\tNovák\tPraha\nEva\tDvořáková\tPlzeň\n"));

  // A value that would split the pasted table is quoted.
  window_->openFile(write(QStringLiteral("lines.csv"), "a;b\r\nx;\"two\r\nlines\"\r\n"));
  QTRY_COMPARE(window_->model()->rowCount(), 1);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCenter(0, 1));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\tb\nx\t\"two\r\nlines\"\n"));
}

void TestGrid::headerClicksSortInThreeStatesStably() {
  QHeaderView* header = window_->table()->horizontalHeader();
  // Jan, Petr, Jan, Eva, jan, Petr: the two "Jan" and the two "Petr" keep their order.
  clickHeader(kFirstName);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({3, 4, 0, 2, 1, 5}));
  QVERIFY(header->isSortIndicatorShown());
  QCOMPARE(header->sortIndicatorSection(), kFirstName);
  QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
  clickHeader(kFirstName);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({1, 5, 0, 2, 4, 3}));
  QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
  clickHeader(kFirstName);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 2, 3, 4, 5}));
  QVERIFY(!header->isSortIndicatorShown());

  // The order lasts through the duplicate display's changes: Černý, Dvořáková, then the
  // three Nováks with the small letters first.
  doubleClick(0, kSurname);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 2, 4}));
  clickHeader(kSurname);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({4, 0, 2}));
  child<QAction>("acDup")->trigger();
  QCOMPARE(shownRecords(), std::vector<std::size_t>({5, 3, 4, 0, 2, 1}));
}

void TestGrid::sortAndGroupOrderTurnEachOtherOff() {
  auto* groupOrder = child<QCheckBox>("cbGroupOrder");
  doubleClick(0, kFirstName);  // Jan: groups
  groupOrder->setChecked(true);
  QCOMPARE(window_->model()->groupColumn(), 4);
  clickHeader(kSurname);
  QVERIFY(!groupOrder->isChecked());
  QVERIFY(!child<QAction>("acGroupOrder")->isChecked());
  QCOMPARE(window_->model()->sortColumn(), kSurname);
  QCOMPARE(window_->model()->groupColumn(), -1);
  groupOrder->setChecked(true);
  QCOMPARE(window_->model()->sortColumn(), -1);
  QVERIFY(!window_->table()->horizontalHeader()->isSortIndicatorShown());
}

void TestGrid::findBarGoesRoundAndSaysWhenNothingMatches() {
  zd::RecordView* view = window_->table();
  auto* bar = window_->findChild<zd::FindBar*>();
  auto* edit = child<QLineEdit>("edFind");
  auto* status = child<QLabel>("lbFindStatus");
  view->setFocus();
  QVERIFY(bar->isHidden());
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(bar->isVisible());
  QTRY_VERIFY(edit->hasFocus());

  // Letter case and accents aside: "novak" finds Novák and novák, after the cursor's
  // record (the first).
  QCOMPARE(view->currentIndex().row(), 0);
  QTest::keyClicks(edit, QStringLiteral("novak"));
  QTest::keyClick(edit, Qt::Key_Return);
  QCOMPARE(view->currentIndex().row(), 2);
  QTest::keyClick(edit, Qt::Key_F3);
  QCOMPARE(view->currentIndex().row(), 4);
  QTest::keyClick(edit, Qt::Key_F3);  // round to the start
  QCOMPARE(view->currentIndex().row(), 0);
  QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier);
  QCOMPARE(view->currentIndex().row(), 4);
  QCOMPARE(window_->document().FocusedRecord(), std::optional<std::size_t>(4));
  QVERIFY(status->text().isEmpty());

  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("Usti"));
  QTest::keyClick(edit, Qt::Key_Return);
  QCOMPARE(status->text(), QStringLiteral("Nenalezeno"));
  QCOMPARE(view->currentIndex().row(), 4);

  QTest::keyClick(edit, Qt::Key_Escape);
  QVERIFY(bar->isHidden());
  QTRY_VERIFY(view->hasFocus());
}

void TestGrid::rowNumbersStayInPlaceAfterEndAndHome() {
  // Wide enough to scroll sideways, with two records alike in the first column.
  QByteArray wide;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 40; ++c) wide += (c ? ";" : "") + QByteArray::number(row % 2 * 100 + c);
    wide += "\r\n";
  }
  window_->openFile(write(QStringLiteral("wide.csv"), wide));
  QTRY_COMPARE(window_->model()->columnCount(), 41);
  zd::RecordView* view = window_->table();
  QTableView* fixed = view->fixedColumnView();
  doubleClick(0, 1);
  child<QCheckBox>("cbGroupOrder")->setChecked(true);
  const int group = window_->model()->groupColumn();
  QVERIFY(group > 0);
  view->setFocus();
  view->setCurrentIndex(index(0, 1));
  QTest::keyClick(view, Qt::Key_End);
  QVERIFY(view->horizontalScrollBar()->value() > 0);
  QTest::keyClick(view, Qt::Key_Home);
  QCOMPARE(view->currentIndex().column(), 1);
  QCOMPARE(view->horizontalScrollBar()->value(), 0);
  // The overlay draws the row numbers at its left edge and ends where the group column
  // begins, which shows whole.
  QCOMPARE(fixed->horizontalScrollBar()->value(), 0);
  QCOMPARE(fixed->columnViewportPosition(0), 0);
  QCOMPARE(view->visualRect(index(0, group)).left(), view->columnWidth(0));
  QVERIFY(fixed->geometry().right() <= view->frameWidth() + view->columnWidth(0) + 1);
}

void TestGrid::rowNumberColumnFitsTheLargestNumber() {
  zd::RecordView* view = window_->table();
  const int indicator = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
  auto needs = [&](const char* text) {
    return view->fontMetrics().horizontalAdvance(QString::fromLatin1(text)) + indicator;
  };
  QVERIFY(view->columnWidth(0) >= needs("6."));
  QVERIFY(view->rowNumberWidth(1000000) >= needs("1000000."));
  // Not wider than it needs by much: "9986…" was the fault, a column twice too wide the other.
  QVERIFY(view->rowNumberWidth(1000000) < needs("1000000.") + needs("000"));
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"

// The options panel: the sheet box of a workbook, the keyboard (accelerators, the order of
// Tab, the key column chips) and a window that fits small screens.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include "WindowTest.h"
#include "ZipFixtures.h"

using namespace zd::test;

class TestOptionsPanel : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { setUpWindowTests(); }
  void cleanup() { window_.reset(); }

  void sheetBoxListsTheWorkbooksSheets();
  void acceleratorsAreUniqueAndReachTheOptions();
  void tabFollowsTheReadingOrder();
  void keyColumnChipsByKeyboard();
  void fitsSmallScreens_data();
  void fitsSmallScreens();

 private:
  QString header(int column) const {
    return window_->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  void addKeyColumn(int column) {
    window_->table()->setCurrentIndex(index(0, column));
    window_->sbAddColClick();
  }
  std::size_t keyColumns() const { return window_->document().KeyColumns().size(); }
};

namespace {

// A table of an .ods: a header cell over one value.
std::string OdsTable(const char* name, const char* caption, const char* value) {
  const auto row = [](const char* text) {
    return std::string("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>") +
           text + "</text:p></table:table-cell></table:table-row>";
  };
  return std::string("<table:table table:name=\"") + name + "\">" + row(caption) + row(value) +
         "</table:table>";
}

}  // namespace

void TestOptionsPanel::sheetBoxListsTheWorkbooksSheets() {
  const std::string book = ZipBytes(
      OdsParts(OdsTable("Adresy", "Jméno", "Jan") + OdsTable("Objednávky", "Zboží", "Mouka")));
  const QString path = write(QStringLiteral("sešit.ods"), QByteArray::fromStdString(book));
  openWindow(path);
  auto* sheets = child<QComboBox>("cbSheet");
  QVERIFY(sheets->isEnabled());
  QCOMPARE(sheets->count(), 2);
  QCOMPARE(sheets->itemText(0), QStringLiteral("1 – Adresy"));
  QCOMPARE(sheets->itemText(1), QStringLiteral("2 – Objednávky"));
  QCOMPARE(sheets->currentIndex(), 0);
  QCOMPARE(header(1), QStringLiteral("Jméno"));

  // Choosing a sheet reads it; undo goes back to the sheet before, box included.
  sheets->setCurrentIndex(1);
  QCOMPARE(window_->document().Sheet, 2);
  QCOMPARE(header(1), QStringLiteral("Zboží"));
  child<QAction>("acUndo")->trigger();
  QCOMPARE(window_->document().Sheet, 1);
  QCOMPARE(sheets->currentIndex(), 0);
  QCOMPARE(header(1), QStringLiteral("Jméno"));
  child<QAction>("acRedo")->trigger();
  QCOMPARE(sheets->currentIndex(), 1);

  // A file that is no workbook has no sheets; a workbook opened again starts at its first.
  window_->openFile(peoplePath_);
  QVERIFY(!sheets->isEnabled());
  QCOMPARE(sheets->count(), 0);
  window_->openFile(path);
  QCOMPARE(sheets->currentIndex(), 0);
  QCOMPARE(header(1), QStringLiteral("Jméno"));
}

namespace {

// The letter after a single "&" of a caption, upper case; none without one.
QString Accelerator(const QString& text) {
  static const QRegularExpression mark(QStringLiteral("&([^&])"));
  const QRegularExpressionMatch found =
      mark.match(QString(text).replace(QStringLiteral("&&"), QString()));
  return found.hasMatch() ? found.captured(1).toUpper() : QString();
}

}  // namespace

void TestOptionsPanel::acceleratorsAreUniqueAndReachTheOptions() {
  openWindow(peoplePath_);
  // Every caption of the window that takes Alt+letter: labels, buttons, the menu bar.
  QMap<QString, QStringList> owners;
  for (const QLabel* label : window_->findChildren<QLabel*>())
    owners[Accelerator(label->text())] << label->text();
  for (const QAbstractButton* button : window_->findChildren<QAbstractButton*>())
    owners[Accelerator(button->text())] << button->text();
  for (const QAction* menu : window_->menuBar()->actions())
    owners[Accelerator(menu->text())] << menu->text();
  owners.remove(QString());
  for (auto it = owners.cbegin(); it != owners.cend(); ++it)
    QVERIFY2(it.value().size() == 1,
             qPrintable(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "))));

  // Each check box and Přidat has its own; each caption leads to its box.
  for (const QCheckBox* box : window_->findChildren<QCheckBox*>())
    QVERIFY2(!Accelerator(box->text()).isEmpty(), qPrintable(box->objectName()));
  QVERIFY(!Accelerator(child<QPushButton>("sbAddCol")->text()).isEmpty());
  const struct {
    Qt::Key key;
    const char* control;
  } captions[] = {
      {Qt::Key_O, "cbSep"}, {Qt::Key_U, "cbQuote"}, {Qt::Key_C, "cbKeep"}, {Qt::Key_Y, "sbAddCol"}};
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  for (const auto& caption : captions) {
    window_->table()->setFocus();
    QTest::keyClick(window_.get(), caption.key, Qt::AltModifier);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, caption.control);
    if (qobject_cast<QLineEdit*>(focus)) focus = focus->parentWidget();
    QCOMPARE(focus->objectName(), QLatin1String(caption.control));
  }
  // The sheet box is off without a workbook; its caption leads to it all the same.
  const QLabel* sheetCaption = nullptr;
  for (const QLabel* label : window_->findChildren<QLabel*>())
    if (label->text() == QStringLiteral("&List:")) sheetCaption = label;
  QVERIFY(sheetCaption);
  QCOMPARE(sheetCaption->buddy(), child<QComboBox>("cbSheet"));
}

void TestOptionsPanel::tabFollowsTheReadingOrder() {
  openWindow(peoplePath_);
  addKeyColumn(kSurname);
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  child<QWidget>("agbOpen")->setFocus();
  // Every stop Tab makes, a combo box by its name, a key column by its caption, until
  // the first one comes round again.
  QStringList stops;
  for (int guard = 0; guard < 40; ++guard) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    if (qobject_cast<QLineEdit*>(focus) && qobject_cast<QComboBox*>(focus->parentWidget()))
      focus = focus->parentWidget();
    const QString name =
        focus->objectName().isEmpty() ? focus->accessibleName() : focus->objectName();
    if (!stops.isEmpty() && name == stops.constFirst()) break;
    stops << name;
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // The sheet box is off for a text file; the grid is the last stop.
  QCOMPARE(stops,
           QStringList({"agbOpen",       "agbSave",         "agbDup",          "agbExit",
                        "cbOneDup",      "cbSep",           "cbQuote",         "Příjmení",
                        "sbAddCol",      "cbHasHeader",     "cbUTF8",          "cbIgnoreCase",
                        "cbIgnoreEmpty", "cbIgnoreAccents", "cbIgnoreSpacing", "cbAnyWordOrder",
                        "cbTypos",       "cbKeep",          "cbGroupOrder",    "vstTable"}));
}

void TestOptionsPanel::keyColumnChipsByKeyboard() {
  openWindow(peoplePath_);
  addKeyColumn(kFirstName);
  addKeyColumn(kSurname);
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  const auto chip = [this](const char* caption) {
    for (QToolButton* b : child<QWidget>("pDups")->findChildren<QToolButton*>())
      if (b->accessibleName() == QString::fromUtf8(caption)) return b;
    return static_cast<QToolButton*>(nullptr);
  };
  QToolButton* first = chip("Jméno");
  QVERIFY(first);
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Right);
  QCOMPARE(QApplication::focusWidget(), chip("Příjmení"));

  // Delete removes the focused column; the focus stays in the strip, then goes to Přidat.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  QCOMPARE(keyColumns(), std::size_t(1));
  QCOMPARE(window_->document().KeyColumns()[0].Caption, std::u16string(u"Jméno"));
  QTRY_COMPARE(QApplication::focusWidget(), chip("Jméno"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  QCOMPARE(keyColumns(), std::size_t(0));
  QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>("sbAddCol"));

  // Enter on Přidat adds the column focused in the grid.
  window_->table()->setCurrentIndex(index(2, kSurname));
  auto* add = child<QPushButton>("sbAddCol");
  add->setFocus();
  QTest::keyClick(add, Qt::Key_Return);
  QCOMPARE(keyColumns(), std::size_t(1));
  QCOMPARE(window_->document().KeyColumns()[0].Caption, std::u16string(u"Příjmení"));
}

void TestOptionsPanel::fitsSmallScreens_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<double>("scale");
  QTest::newRow("800 × 600 at 1×") << QSize(800, 600) << 1.0;
  QTest::newRow("1024 × 768 at 1.5×") << QSize(1024, 768) << 1.5;
}

void TestOptionsPanel::fitsSmallScreens() {
  QFETCH(QSize, screen);
  QFETCH(double, scale);
  // A scale factor shrinks the screen the window lays itself out on and nothing else;
  // room is left for a window manager's title bar and borders.
  const QSize frame(8, 38);
  const QSize room = QSize(int(screen.width() / scale), int(screen.height() / scale)) - frame;
  openWindow(peoplePath_);
  addKeyColumn(kSurname);
  window_->resize(room);
  QVERIFY(window_->minimumSizeHint().width() <= room.width());
  QTRY_COMPARE(window_->size(), room);
  QTRY_VERIFY(window_->minimumSizeHint().height() <= room.height());

  // Every control lies inside the window and the options clear the line below them.
  QWidget* options = child<QWidget>("pOptions");
  QTRY_VERIFY(options->geometry().bottom() < child<QWidget>("pPath")->geometry().top());
  const QRect inside = window_->rect();
  for (QWidget* control : window_->findChildren<QWidget*>()) {
    const bool option =
        qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control);
    if (!option || !control->isVisible() || control->parentWidget() == nullptr) continue;
    const QRect at(control->mapTo(window_.get(), QPoint(0, 0)), control->size());
    QVERIFY2(inside.contains(at), qPrintable(control->objectName() + QLatin1Char(' ') +
                                             QStringLiteral("%1,%2 %3×%4")
                                                 .arg(at.x())
                                                 .arg(at.y())
                                                 .arg(at.width())
                                                 .arg(at.height())));
  }
  zd::RecordView* grid = window_->table();
  // The grid whole, its vertical scroll bar at the right edge included.
  QVERIFY(inside.contains(QRect(grid->mapTo(window_.get(), QPoint(0, 0)), grid->size())));
  QVERIFY2(grid->viewport()->height() >= 8 * grid->verticalHeader()->defaultSectionSize(),
           qPrintable(QString::number(grid->viewport()->height())));
}

QTEST_MAIN(TestOptionsPanel)
#include "tst_optionspanel.moc"

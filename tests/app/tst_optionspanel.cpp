// The options panel: the sheet box of a workbook, the keyboard (accelerators, the order of
// Tab, the key column chips) and a window that fits small screens.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>

#include "WindowTest.h"
#include "ZipFixtures.h"

using namespace zd::test;

class TestOptionsPanel : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { setUpWindowTests(); }
  void cleanup() { window_.reset(); }

  void sheetBoxListsTheWorkbooksSheets();

 private:
  QString header(int column) const {
    return window_->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  }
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

QTEST_MAIN(TestOptionsPanel)
#include "tst_optionspanel.moc"

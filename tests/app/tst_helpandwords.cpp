// What the window says: the guide and "O aplikaci", the empty window's hint and the
// one-record view's own counts.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTextBrowser>

#include "WindowTest.h"

using namespace zd::test;

// Each test opens its own window, either with the people file or with none, so the about box and
// the empty-window hint can be checked before any file is loaded; cleanup drops the window after
// every test.
class TestHelpAndWords : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { setUpWindowTests(); }
  void cleanup() { window_.reset(); }

  void f1OpensTheGuide();
  void aboutNamesVersionAndLibraries();
  void emptyWindowSaysWhatToDo();
  void oneRecordViewCountsItsGroup();
};

// Every listed section title must appear in the guide's plain text, and QVERIFY2 reports the title
// that is missing.
void TestHelpAndWords::f1OpensTheGuide() {
  openWindow(peoplePath_);
  QTest::keyClick(window_->table(), Qt::Key_F1);
  auto* dialog = window_->findChild<QDialog*>(QStringLiteral("dlgHelp"));
  QVERIFY(dialog);
  QTRY_VERIFY(dialog->isVisible());
  const QString guide = child<QTextBrowser>("tbHelp")->toPlainText();
  for (const char* section :
       {"Otevření souboru", "Klíčové sloupce", "Jak se hodnoty porovnávají", "Který záznam zůstane",
        "Kontrola skupin", "Odstranění a uložení", "Příkazový řádek"})
    QVERIFY2(guide.contains(QString::fromUtf8(section)), section);
  // Once is enough: F1 again shows the same window.
  QTest::keyClick(window_->table(), Qt::Key_F1);
  // Counting the dialogs after the second F1 shows that the open guide is reused, not built a
  // second time.
  QCOMPARE(window_->findChildren<QDialog*>(QStringLiteral("dlgHelp")).size(), 1);
}

void TestHelpAndWords::aboutNamesVersionAndLibraries() {
  openWindow(QString());
  BoxSeen seen;
  // The script answers the single expected box with OK and records its text in seen for the checks
  // below.
  DialogScript script({press(QMessageBox::Ok, &seen)});
  child<QAction>("acAbout")->trigger();
  QVERIFY2(script.finish(), qPrintable(script.report()));
  for (const char* name : {"Zdvojky 0.", "Qt ", "ICU", "libzip", "Expat", "zlib"})
    QVERIFY2(seen.text.contains(QLatin1String(name)), name);
}

void TestHelpAndWords::emptyWindowSaysWhatToDo() {
  openWindow(QString());
  QCOMPARE(child<QLabel>("lbFilePath")->text(),
           QStringLiteral("Otevřete soubor (Ctrl+O) nebo jej přetáhněte sem."));
  window_->openFile(peoplePath_);
  QCOMPARE(child<QLabel>("lbFilePath")->text(), peoplePath_);
}

void TestHelpAndWords::oneRecordViewCountsItsGroup() {
  openWindow(peoplePath_);
  auto* panel = child<QLabel>("sbStatusOneGroup");
  // Novák three times (letter case ignored): one group, two of it to delete.
  window_->table()->setCurrentIndex(index(0, kSurname));
  // The cursor is put on the surname column first, so this click makes surnames the key, giving
  // one group of three.
  window_->sbAddColClick();
  QVERIFY(panel->isHidden());
  child<QCheckBox>("cbOneDup")->setChecked(true);
  QCOMPARE(panel->text(), QStringLiteral("Ve skupině: 3, k odstranění: 2"));
  QVERIFY(!panel->isHidden());
  QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("sbStatusToDelete"))->text(),
           QStringLiteral("K odstranění: 2"));
  // A mark set by hand on the first row raises the group's delete count from 2 to 3.
  window_->model()->setData(index(0, 0), Qt::Checked, Qt::CheckStateRole);
  QCOMPARE(panel->text(), QStringLiteral("Ve skupině: 3, k odstranění: 3"));
  child<QCheckBox>("cbOneDup")->setChecked(false);
  QVERIFY(panel->isHidden());
}

QTEST_MAIN(TestHelpAndWords)
#include "tst_helpandwords.moc"

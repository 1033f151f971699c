// Nothing the user has is lost without a word: a file opened after another keeps its
// columns, "Uložit" writes the file back as it was and "Uložit jako…" makes the document
// the new file, a file that does not open replaces nothing, and deleting a whole group
// asks first.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "WindowTest.h"

using namespace zd::test;

namespace {

// A semicolon list whose values are quoted, as office programs write it.
const QByteArray kQuotedList =
    "\xEF\xBB\xBF"
    "\"Jm\xC3\xA9no\";\"P\xC5\x99\xC3\xADjmen\xC3\xAD\";\"Obec\"\r\n"
    "\"Jana\";\"Nov\xC3\xA1kov\xC3\xA1\";\"Praha\"\r\n"
    "\"Petr\";\"Svoboda\";\"Brno\"\r\n";

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace

class TestNothingLost : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase() { setUpWindowTests(); }
  void init() { openWindow(peoplePath_); }
  void cleanup();

  void separatorOfThePreviousFileDoesNotSwallowColumns();
  void droppedControlCharactersAreTold();
  void saveWritesTheFileBackAsItWasAndReadsBackTheSame();
  void saveAsMakesTheDocumentTheNewFile();
  void saveOfAWorkbookAsksWhere();
  void closeAndQuitAskAboutUnsavedChanges();
  void failedOpenKeepsTheDocument();
  void deletingWholeGroupsAsksFirst();
  void handSetMarksComeBackWithOneUndo();

 private:
  QString status(const char* panel) const { return child<QLabel>(panel)->text(); }
  void pressKey(int key, Qt::KeyboardModifiers modifiers = {}) {
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->table()->setFocus();
    QTest::keyClick(window_->table(), Qt::Key(key), modifiers);
  }
  std::vector<bool> marks() const {
    std::vector<bool> checked;
    for (const zd::TRecordEntry& r : window_->document().Records()) checked.push_back(r.Checked);
    return checked;
  }
  // Surnames as key: the two Nováks and novák form one group, its later members checked.
  void deleteOneNovak() {
    doubleClick(0, kSurname);
    QVERIFY(window_->model()->setData(index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(window_->document().Records().size(), 5u);
  }
};

void TestNothingLost::cleanup() {
  if (window_ && window_->document().Modified()) {
    DialogScript script({press(QStringLiteral("Neukládat"))});
    window_->close();
  }
  window_.reset();
}

void TestNothingLost::separatorOfThePreviousFileDoesNotSwallowColumns() {
  // A colleague's comma file sets the separator to ",".
  window_->openFile(write(QStringLiteral("čárky.csv"), "a,b,c\r\n1,2,3\r\n"));
  QCOMPARE(child<QComboBox>("cbSep")->currentText(), QStringLiteral(","));
  QCOMPARE(window_->model()->documentColumnCount(), 4);

  // Then our own semicolon list: every column is there, and the box says ";".
  const QString list = write(QStringLiteral("adresy.csv"), kQuotedList);
  window_->openFile(list);
  QCOMPARE(child<QComboBox>("cbSep")->currentText(), QStringLiteral(";"));
  QCOMPARE(window_->model()->documentColumnCount(), 4);
  QCOMPARE(window_->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("Příjmení"));

  // Saved in place, the file keeps its three columns.
  DialogScript script({press(QStringLiteral("Ano"))});
  pressKey(Qt::Key_S, Qt::ControlModifier);
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QCOMPARE(readFile(list), kQuotedList);

  // A title line before the records does not make the file one column either.
  window_->openFile(write(QStringLiteral("export.csv"), "# export 2024-01-01\nid,jm\n1,Jan\n"));
  QCOMPARE(child<QComboBox>("cbSep")->currentText(), QStringLiteral(","));
  QCOMPARE(window_->model()->documentColumnCount(), 3);
}

void TestNothingLost::droppedControlCharactersAreTold() {
  window_->openFile(write(QStringLiteral("řídicí.csv"), "a;b\x01\r\n1\x02;\"\x03\"\r\n"));
  QCOMPARE(status("sbStatusPanel2"), QStringLiteral("Při čtení byly vynechány 2 řídicí znaky."));
  window_->openFile(peoplePath_);
  QCOMPARE(status("sbStatusPanel2"), QString());
}

void TestNothingLost::saveWritesTheFileBackAsItWasAndReadsBackTheSame() {
  // UTF-8 without a mark, LF line ends, commas, apostrophes as quotes.
  const QByteArray original =
      "jm\xC3\xA9no,obec\n"
      "Jan,Brno\n"
      "'Jan',Brno\n"
      "Eva,'\xC3\x9Ast\xC3\xAD, n. L.'\n";
  const QString path = write(QStringLiteral("lf.csv"), original);
  window_->findChild<QComboBox*>(QStringLiteral("cbQuote"))->setEditText(QStringLiteral("'"));
  window_->openFile(path);
  QCOMPARE(window_->document().Records().size(), 3u);
  doubleClick(0, 1);
  pressKey(Qt::Key_Delete, Qt::ControlModifier);
  QCOMPARE(window_->windowTitle(), QStringLiteral("lf.csv* - Zdvojky"));

  // "Ne" leaves the file as it was.
  {
    BoxSeen question;
    DialogScript script({press(QStringLiteral("Ne"), &question)});
    pressKey(Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
    QCOMPARE(question.text,
             QStringLiteral("Soubor lf.csv bude přepsán upraveným obsahem. Pokračovat?"));
    question.buttons.sort();
    QCOMPARE(question.buttons, QStringList({"Ano", "Ne"}));
  }
  QCOMPARE(readFile(path), original);
  QVERIFY(window_->document().Modified());

  {
    DialogScript script({press(QStringLiteral("Ano"))});
    pressKey(Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  const QByteArray saved =
      "'jm\xC3\xA9no','obec'\n"
      "'Jan','Brno'\n"
      "'Eva','\xC3\x9Ast\xC3\xAD, n. L.'\n";
  QCOMPARE(readFile(path), saved);
  QCOMPARE(window_->windowTitle(), QStringLiteral("lf.csv - Zdvojky"));
  QCOMPARE(status("sbStatusPanel2"), QStringLiteral("Uloženo do lf.csv (UTF-8)."));

  // The question comes once per document: the next save writes straight away.
  window_->acUndoExecute();
  {
    DialogScript script({});
    pressKey(Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(readFile(path).count('\n'), 4);

  // Read back, the file gives the table that was saved.
  const std::vector<std::vector<std::u16string>> table = window_->document().Table().ToVectors();
  window_->openFile(path);
  QCOMPARE(window_->document().Table().ToVectors(), table);
  QVERIFY(!window_->document().Modified());

  // A UTF-16 file with its mark and CR LF stays one (with the apostrophe chosen above).
  QByteArray utf16("\xFF\xFE", 2);
  for (const char c : QByteArray("a;b\r\nc;d\r\n")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
  const QString wide = write(QStringLiteral("wide.csv"), utf16);
  window_->openFile(wide);
  DialogScript script({press(QStringLiteral("Ano"))});
  child<QAction>("acSave")->trigger();
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QByteArray expected("\xFF\xFE", 2);
  for (const char c : QByteArray("'a';'b'\r\n'c';'d'\r\n"))
    expected += QByteArray(1, c) + QByteArray(1, '\0');
  QCOMPARE(readFile(wide), expected);
  QCOMPARE(status("sbStatusPanel2"), QStringLiteral("Uloženo do wide.csv (UTF-16 LE)."));
}

void TestNothingLost::saveAsMakesTheDocumentTheNewFile() {
  deleteOneNovak();
  const QString other = dir_.filePath(QStringLiteral("soubor.csv"));
  QFile::remove(other);
  {
    DialogScript script({saveAs(other, 0)});
    pressKey(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(readFile(peoplePath_), QByteArray(kPeople, sizeof kPeople - 1));
  QCOMPARE(readFile(other).count("\r\n"), 6);
  QCOMPARE(window_->windowTitle(), QStringLiteral("soubor.csv - Zdvojky"));
  QCOMPARE(child<QLabel>("lbFilePath")->text(), other);
  QCOMPARE(status("sbStatusPanel2"), QStringLiteral("Uloženo do soubor.csv (UTF-8)."));
  QCOMPARE(child<QMenu>("miRecent")->actions().value(0)->data().toString(), other);
  QVERIFY(!window_->document().Modified());

  // Saving the removed records elsewhere changes nothing of that.
  const QString removed = dir_.filePath(QStringLiteral("odstraněné.csv"));
  {
    DialogScript script({saveAs(removed, 0)});
    child<QAction>("acSaveRemoved")->trigger();
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QVERIFY(QFile::exists(removed));
  QCOMPARE(window_->document().PathText(), other.toStdU16String());

  // The unsaved mark follows the new file; "Uložit" writes it without a question.
  window_->acUndoExecute();
  QCOMPARE(window_->windowTitle(), QStringLiteral("soubor.csv* - Zdvojky"));
  {
    DialogScript script({});
    pressKey(Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(readFile(other).count("\r\n"), 7);
  QCOMPARE(window_->windowTitle(), QStringLiteral("soubor.csv - Zdvojky"));
}

void TestNothingLost::saveOfAWorkbookAsksWhere() {
  const QString book = QStringLiteral(ZDVOJKY_TESTS_DIR "/workbook/data/excel_values.xls");
  window_->openFile(book);
  QVERIFY(window_->document().HasFile());
  const QString out = dir_.filePath(QStringLiteral("sešit.csv"));
  QFile::remove(out);
  DialogScript script({saveAs(out, 0)});
  pressKey(Qt::Key_S, Qt::ControlModifier);
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QVERIFY(QFile::exists(out));
  QCOMPARE(window_->windowTitle(), QStringLiteral("sešit.csv - Zdvojky"));
}

void TestNothingLost::closeAndQuitAskAboutUnsavedChanges() {
  deleteOneNovak();
  {
    BoxSeen question;
    DialogScript script({press(QStringLiteral("Zrušit"), &question)});
    pressKey(Qt::Key_W, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
    QCOMPARE(question.text, QStringLiteral("Uložit změny v souboru lidé.csv?"));
  }
  QCOMPARE(window_->document().Records().size(), 5u);
  {
    DialogScript script({press(QStringLiteral("Neukládat"))});
    pressKey(Qt::Key_W, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(window_->model()->rowCount(), 0);
  QCOMPARE(window_->windowTitle(), QStringLiteral("Zdvojky"));
  QCOMPARE(child<QLabel>("lbFilePath")->text(),
           QStringLiteral("Otevřete soubor (Ctrl+O) nebo jej přetáhněte sem."));
  QVERIFY(!child<QAction>("acSave")->isEnabled());
  QVERIFY(!child<QAction>("acUndo")->isEnabled());
  QCOMPARE(status("sbStatusPanel0"), QString());

  window_->openFile(peoplePath_);
  deleteOneNovak();
  {
    DialogScript script({press(QStringLiteral("Zrušit"))});
    pressKey(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QVERIFY(window_->isVisible());
  {
    DialogScript script({press(QStringLiteral("Neukládat"))});
    pressKey(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QTRY_VERIFY(!window_->isVisible());
}

void TestNothingLost::failedOpenKeepsTheDocument() {
  deleteOneNovak();
  const std::vector<std::vector<std::u16string>> table = window_->document().Table().ToVectors();

  // A damaged file chosen with unsaved deletions: "Neukládat", then the reason.
  const QString bad = write(QStringLiteral("vadná.dbf"), QByteArray(40, '\x03'));
  BoxSeen message;
  {
    DialogScript script(
        {press(QStringLiteral("Neukládat")), press(QStringLiteral("OK"), &message)});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(bad)});
    const QPoint at = window_->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window_.get(), &drop);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QVERIFY2(message.text.startsWith(QStringLiteral("Soubor se nepodařilo načíst!\n\n") + bad +
                                   QStringLiteral("\n\nTabulka DBF")),
           qPrintable(message.text));

  // A picture (opened as after the open dialog's question): the message says what it is.
  const QString picture = write(QStringLiteral("obrázek.png"), "\x89PNG\r\n\x1A\n\0\0\0\rIHDR");
  {
    DialogScript script({press(QStringLiteral("OK"), &message)});
    window_->openFile(picture);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(message.text, QStringLiteral("Soubor se nepodařilo načíst!\n\n") + picture +
                             QStringLiteral("\n\nSoubor není textová tabulka, tabulka DBF ani "
                                            "sešit.\nPodle obsahu je to obrázek PNG."));

  // The table, its marks, the view and the history are as they were.
  QCOMPARE(window_->document().Table().ToVectors(), table);
  QCOMPARE(window_->windowTitle(), QStringLiteral("lidé.csv* - Zdvojky"));
  QCOMPARE(child<QLabel>("lbFilePath")->text(), peoplePath_);
  QVERIFY(child<QAction>("acDup")->isChecked());
  QCOMPARE(window_->model()->rowCount(), 2);  // Novák and novák, still grouped
  QCOMPARE(status("sbStatusPanel0"), QStringLiteral("Záznamů: 5"));
  QCOMPARE(child<QAction>("acUndo")->text(), QStringLiteral("Zpět: odstranění 1 záznamu"));
  window_->acUndoExecute();
  QCOMPARE(window_->document().Records().size(), std::size_t(kPeopleRecords));
  QVERIFY(!window_->document().Modified());
}

void TestNothingLost::deletingWholeGroupsAsksFirst() {
  doubleClick(0, kSurname);
  // Every Novák checked by hand: the whole group would go.
  QVERIFY(window_->model()->setData(index(0, 0), Qt::Checked, Qt::CheckStateRole));
  BoxSeen question;
  {
    DialogScript script({press(QStringLiteral("Zrušit"), &question)});
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(question.text, QStringLiteral("Odstraněním zmizí všechny záznamy 1 skupiny (např. "
                                         "Novák). Přesto odstranit?"));
  question.buttons.sort();
  QCOMPARE(question.buttons, QStringList({"Odstranit", "Zrušit"}));
  QCOMPARE(window_->document().Records().size(), std::size_t(kPeopleRecords));

  {
    DialogScript script({press(QStringLiteral("Odstranit"))});
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(window_->document().Records().size(), std::size_t(kPeopleRecords - 3));

  // A deletion that leaves one of each group asks nothing.
  window_->acUndoExecute();
  QVERIFY(window_->model()->setData(index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  DialogScript script({});
  pressKey(Qt::Key_Delete, Qt::ControlModifier);
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QCOMPARE(window_->document().Records().size(), std::size_t(kPeopleRecords - 2));
}

void TestNothingLost::handSetMarksComeBackWithOneUndo() {
  doubleClick(0, kSurname);
  QVERIFY(window_->model()->setData(index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
  const std::vector<bool> handSet = marks();

  // "Zdvojky" off and on: the hand-set mark is replaced, and the status bar says so.
  pressKey(Qt::Key_D, Qt::ControlModifier);
  QCOMPARE(status("sbStatusPanel2"),
           QStringLiteral("Ruční označení 1 záznamu bylo nahrazeno; Ctrl+Z je vrátí."));
  pressKey(Qt::Key_D, Qt::ControlModifier);
  QVERIFY(marks() != handSet);
  QCOMPARE(child<QAction>("acUndo")->text(), QStringLiteral("Zpět: změna voleb porovnání"));
  pressKey(Qt::Key_Z, Qt::ControlModifier);
  pressKey(Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(marks(), handSet);
  QVERIFY(child<QAction>("acDup")->isChecked());

  // A matching option clicked: undo brings back its box and the marks.
  QCheckBox* ignoreCase = child<QCheckBox>("cbIgnoreCase");
  const bool was = ignoreCase->isChecked();
  ignoreCase->click();
  QCOMPARE(ignoreCase->isChecked(), !was);
  pressKey(Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(ignoreCase->isChecked(), was);
  QCOMPARE(marks(), handSet);

  // Another separator reads the file again; undo reads it as before, box and marks.
  QComboBox* separator = child<QComboBox>("cbSep");
  const QString read = separator->currentText();
  separator->setEditText(QStringLiteral("|"));
  QCOMPARE(child<QAction>("acUndo")->text(), QStringLiteral("Zpět: změna voleb porovnání"));
  pressKey(Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(separator->currentText(), read);
  QCOMPARE(marks(), handSet);
  // The file's content is untouched: nothing to save.
  QVERIFY(!window_->document().Modified());
}

QTEST_MAIN(TestNothingLost)
#include "tst_nothinglost.moc"

// The window keeps the user's work safe and says what happened: failures shown, undo and
// redo of deletions, the unsaved mark and the question before work is lost, the status
// texts, the keyboard, dropped and recent files and what the window remembers between runs.

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <stdexcept>

#include "WindowTest.h"

using namespace zd::test;

namespace {

const QChar kNbsp(0x00A0);

// The window with its operation wrapper within reach, to run an operation that fails.
class WindowProbe : public zd::TfrmZdvojky {
 public:
  using TfrmZdvojky::BeginUpdate;
  using TfrmZdvojky::run;
  using TfrmZdvojky::SetWaitCursor;
  using TfrmZdvojky::TfrmZdvojky;
};

}  // namespace

class TestWorkSafety : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void failedSaveShowsPathAndReasonAfterTheReplaceQuestion();
  void failedOperationShowsItsMessageAndLeavesTheWindowUsable_data();
  void failedOperationShowsItsMessageAndLeavesTheWindowUsable();
  void undoAndRedoRestoreRowsAndMarks();
  void unsavedChangesAreMarkedAndAskedAbout();
  void spaceTogglesTheFocusedRecordAndItsCellIsFramed();
  void statusCountsAreGroupedAndSayWhatHappened();
  void droppedFileOpens();
  void recentFilesSizeAndColumnWidthsAreRemembered();
  void firstStartFitsTheScreen();

 private:
  QString status(const char* panel) const { return child<QLabel>(panel)->text(); }
  int checkState(int row) const {
    return window_->model()->data(index(row, 0), Qt::CheckStateRole).toInt();
  }
  void pressKey(int key, Qt::KeyboardModifiers modifiers = {});
};

void TestWorkSafety::initTestCase() { setUpWindowTests(); }

void TestWorkSafety::init() {
  QSettings(QStringLiteral("zdvojky"), QStringLiteral("zdvojky")).clear();
  openWindow(peoplePath_);
}

void TestWorkSafety::cleanup() {
  if (window_ && window_->document().Modified()) {
    // Leave without the question.
    DialogScript script({press(QStringLiteral("Neukládat"))});
    window_->close();
  }
  window_.reset();
}

void TestWorkSafety::pressKey(int key, Qt::KeyboardModifiers modifiers) {
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  window_->table()->setFocus();
  QTest::keyClick(window_->table(), Qt::Key(key), modifiers);
}

void TestWorkSafety::failedSaveShowsPathAndReasonAfterTheReplaceQuestion() {
  // A file that exists and cannot take a byte: the "disk" is full.
  const QString full = dir_.filePath(QStringLiteral("plný.csv"));
  QVERIFY(QFile::link(QStringLiteral("/dev/full"), full));
  BoxSeen question, message;
  DialogScript script(
      {saveAs(full), press(QMessageBox::Yes, &question), press(QStringLiteral("OK"), &message)});
  child<QAction>("acSaveAs")->trigger();
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QFile::remove(full);
  // The dialog's own question before it replaces a file, then the failure with its reason.
  QVERIFY2(question.text.contains(QStringLiteral("plný.csv")), qPrintable(question.text));
  QCOMPARE(message.title, QStringLiteral("Zdvojky"));
  QCOMPARE(message.text, QStringLiteral("Soubor se nepodařilo uložit!\n\n") + full +
                             QStringLiteral("\n\nNa disku není dost místa."));
  QCOMPARE(message.buttons.size(), 1);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QVERIFY(!window_->document().Modified());
  QCOMPARE(window_->windowTitle(), QStringLiteral("lidé.csv - Zdvojky"));
}

void TestWorkSafety::failedOperationShowsItsMessageAndLeavesTheWindowUsable_data() {
  QTest::addColumn<QString>("thrown");  // empty: out of memory
  QTest::addColumn<QString>("shown");
  QTest::addRow("out of memory") << QString() << QStringLiteral("Nedostatek paměti.");
  QTest::addRow("any other") << QStringLiteral("Disk odpojen")
                             << QStringLiteral("Operaci se nepodařilo dokončit.\n\nDisk odpojen");
}

void TestWorkSafety::failedOperationShowsItsMessageAndLeavesTheWindowUsable() {
  QFETCH(QString, thrown);
  QFETCH(QString, shown);
  window_.reset();
  auto probe = std::make_unique<WindowProbe>(peoplePath_);
  WindowProbe* window = probe.get();
  window_ = std::move(probe);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QTRY_VERIFY(window->document().HasFile());

  BoxSeen message;
  DialogScript script({press(QStringLiteral("OK"), &message)});
  // Interrupted halfway, with the wait cursor on and the grid suspended.
  window->run([&] {
    window->SetWaitCursor(true);
    window->BeginUpdate();
    if (thrown.isEmpty()) throw std::bad_alloc();
    throw std::runtime_error(thrown.toStdString());
  });
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QCOMPARE(message.text, shown);
  QCOMPARE(message.title, QStringLiteral("Zdvojky"));
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QVERIFY(window->table()->updatesEnabled());
  QCOMPARE(window->model()->rowCount(), kPeopleRecords);
  // The next command runs.
  doubleClick(0, kSurname);
  QVERIFY(child<QAction>("acDup")->isChecked());
}

void TestWorkSafety::undoAndRedoRestoreRowsAndMarks() {
  doubleClick(0, kSurname);
  // Novák (1.), Novák (3.) and novák (5.): the user unchecks the last one by hand.
  QVERIFY(window_->model()->setData(index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
  const std::vector<int> marks = {checkState(0), checkState(1), checkState(2)};
  QCOMPARE(marks, (std::vector<int>{Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
  const QString groups = status("sbStatusGroups");
  const QString dups = status("sbStatusPanel1");

  pressKey(Qt::Key_Delete, Qt::ControlModifier);
  QCOMPARE(window_->document().Records().size(), 5u);
  QCOMPARE(status("sbStatusPanel2"), QStringLiteral("Odstraněn 1 záznam."));
  QCOMPARE(child<QAction>("acUndo")->text(), QStringLiteral("Zpět: odstranění 1 záznamu"));
  QVERIFY(child<QAction>("acUndo")->isEnabled());
  QVERIFY(!child<QAction>("acRedo")->isEnabled());

  pressKey(Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(window_->document().Records().size(), 6u);
  QCOMPARE(window_->model()->rowCount(), 3);
  QCOMPARE(window_->model()->data(index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("3."));
  QCOMPARE(window_->model()->data(index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("Jan"));
  QCOMPARE((std::vector<int>{checkState(0), checkState(1), checkState(2)}), marks);
  QCOMPARE(status("sbStatusPanel0"), QStringLiteral("Záznamů: 6"));
  QCOMPARE(status("sbStatusGroups"), groups);
  QCOMPARE(status("sbStatusPanel1"), dups);
  QCOMPARE(status("sbStatusToDelete"), QStringLiteral("K odstranění: 1"));
  QCOMPARE(status("sbStatusPanel2"), QStringLiteral("Obnoven 1 záznam."));
  QCOMPARE(child<QAction>("acRedo")->text(), QStringLiteral("Znovu: odstranění 1 záznamu"));
  QCOMPARE(window_->windowTitle(), QStringLiteral("lidé.csv - Zdvojky"));

  pressKey(Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(window_->document().Records().size(), 5u);
  QCOMPARE(window_->model()->data(index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("4."));
  QCOMPARE(window_->windowTitle(), QStringLiteral("lidé.csv* - Zdvojky"));

  // The menu item does the same.
  child<QAction>("acUndo")->trigger();
  QCOMPARE(window_->document().Records().size(), 6u);
  // Below the deletion, the key column that made the marks.
  QCOMPARE(child<QAction>("acUndo")->text(), QStringLiteral("Zpět: změna voleb porovnání"));
}

void TestWorkSafety::unsavedChangesAreMarkedAndAskedAbout() {
  // A copy: saving writes the file in place.
  const QString copy = write(QStringLiteral("kopie.csv"), QByteArray(kPeople, sizeof kPeople - 1));
  window_->openFile(copy);
  doubleClick(0, kSurname);
  pressKey(Qt::Key_Delete, Qt::ControlModifier);
  QCOMPARE(window_->windowTitle(), QStringLiteral("kopie.csv* - Zdvojky"));

  // Konec, then Zrušit: the window stays with its table.
  BoxSeen question;
  {
    DialogScript script({press(QStringLiteral("Zrušit"), &question)});
    child<QAction>("acExit")->trigger();
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QCOMPARE(question.text, QStringLiteral("Uložit změny v souboru kopie.csv?"));
  question.buttons.sort();  // the order is the platform's
  QCOMPARE(question.buttons, QStringList({"Neukládat", "Uložit", "Zrušit"}));
  QVERIFY(window_->isVisible());
  QCOMPARE(window_->document().Records().size(), 4u);

  // An option change would read the file again: Zrušit keeps the table and the option.
  {
    DialogScript script({press(QStringLiteral("Zrušit"))});
    child<QCheckBox>("cbUTF8")->click();
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QVERIFY(!child<QCheckBox>("cbUTF8")->isChecked());
  QCOMPARE(window_->document().Records().size(), 4u);

  // Closing the window, then Uložit: the question before the file is replaced, the file
  // written in place, the window gone.
  {
    DialogScript script({press(QStringLiteral("Uložit")), press(QStringLiteral("Ano"))});
    window_->close();
    QVERIFY2(script.finish(), qPrintable(script.report()));
  }
  QTRY_VERIFY(!window_->isVisible());
  QFile file(copy);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll().count("\r\n"), 5);  // the header and the four records left
  QVERIFY(!window_->document().Modified());
}

void TestWorkSafety::spaceTogglesTheFocusedRecordAndItsCellIsFramed() {
  zd::RecordView* view = window_->table();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(index(3, kSurname)).center());
  QCOMPARE(window_->document().FocusedRecord(), std::optional<std::size_t>(3));
  QCOMPARE(status("sbStatusToDelete"), QString());

  pressKey(Qt::Key_Space);
  QVERIFY(window_->document().Records()[3].Checked);
  QCOMPARE(checkState(3), int(Qt::Checked));
  QCOMPARE(status("sbStatusToDelete"), QStringLiteral("K odstranění: 1"));
  pressKey(Qt::Key_Space);
  QVERIFY(!window_->document().Records()[3].Checked);
  QCOMPARE(window_->model()->rowCount(), 6);

  // The focused cell carries a frame of its own inside the selected row; its neighbour
  // in the same row does not. The frame shows also while the focus is elsewhere.
  child<QPushButton>("sbAddCol")->setFocus();
  const QImage image = view->viewport()->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  auto edge = [&](int column) {
    const QRect cell = view->visualRect(index(3, column));
    return image.pixelColor(QPoint(cell.left() + 2, cell.center().y()) * ratio);
  };
  const QColor frame = view->palette().color(QPalette::Inactive, QPalette::HighlightedText);
  QCOMPARE(edge(kSurname), frame);
  QVERIFY(edge(1) != frame);
}

void TestWorkSafety::statusCountsAreGroupedAndSayWhatHappened() {
  // 1 234 records: 12 groups of ten equal names, the rest unique.
  QByteArray bytes = "Jméno\r\n";
  for (int i = 0; i < 1234; ++i)
    bytes += (i < 120 ? QByteArray("dup") + QByteArray::number(i % 12)
                      : QByteArray("u") + QByteArray::number(i)) +
             "\r\n";
  openWindow(write(QStringLiteral("mnoho.csv"), bytes));
  QCOMPARE(status("sbStatusPanel0"), QStringLiteral("Záznamů: 1") + kNbsp + QStringLiteral("234"));
  QCOMPARE(status("sbStatusGroups"), QString());
  doubleClick(0, 1);
  QCOMPARE(status("sbStatusGroups"), QStringLiteral("Skupin: 12"));
  QCOMPARE(status("sbStatusPanel1"), QStringLiteral("Duplicitních: 120"));
  QCOMPARE(status("sbStatusToDelete"), QStringLiteral("K odstranění: 108"));
  pressKey(Qt::Key_Delete, Qt::ControlModifier);
  QCOMPARE(status("sbStatusPanel0"), QStringLiteral("Záznamů: 1") + kNbsp + QStringLiteral("126"));
  QCOMPARE(status("sbStatusPanel2"), QStringLiteral("Odstraněno 108 záznamů."));
  QCOMPARE(status("sbStatusGroups"), QStringLiteral("Skupin: 0"));
  // Until the next command.
  child<QAction>("acDup")->trigger();
  QCOMPARE(status("sbStatusPanel2"), QString());
}

void TestWorkSafety::droppedFileOpens() {
  const QString other = write(QStringLiteral("jiný.csv"),
                              "\xEF\xBB\xBF"
                              "A;B\r\n1;2\r\n");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(other)});
  const QPoint at = window_->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(window_.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(window_.get(), &drop);
  QTRY_COMPARE(window_->windowTitle(), QStringLiteral("jiný.csv - Zdvojky"));
  QCOMPARE(window_->model()->rowCount(), 1);
}

void TestWorkSafety::recentFilesSizeAndColumnWidthsAreRemembered() {
  const QString other = write(QStringLiteral("druhý.csv"),
                              "\xEF\xBB\xBF"
                              "A;B\r\n1;2\r\n");
  window_->openFile(other);
  window_->resize(window_->minimumSizeHint() + QSize(37, 23));
  const QSize size = window_->size();
  window_->table()->horizontalHeader()->resizeSection(1, 201);
  window_->close();
  window_.reset();

  openWindow(QString());
  QCOMPARE(window_->size(), size);
  const QList<QAction*> recent = child<QMenu>("miRecent")->actions();
  QCOMPARE(recent.size(), 2);
  QCOMPARE(recent[0]->data().toString(), other);
  QCOMPARE(recent[1]->data().toString(), peoplePath_);
  recent[0]->trigger();
  QCOMPARE(window_->windowTitle(), QStringLiteral("druhý.csv - Zdvojky"));
  // Column "A" opens at the width the user gave it; column "B" at the usual one.
  QCOMPARE(window_->table()->columnWidth(1), 201);
  QVERIFY(window_->table()->columnWidth(2) != 201);
}

void TestWorkSafety::firstStartFitsTheScreen() {
  // init() cleared the settings: this is a first start.
  const QRect available = window_->screen()->availableGeometry();
  QVERIFY2(available.contains(window_->frameGeometry()),
           qPrintable(QStringLiteral("%1 %2 %3 %4 in %5 %6 %7 %8")
                          .arg(window_->frameGeometry().x())
                          .arg(window_->frameGeometry().y())
                          .arg(window_->frameGeometry().width())
                          .arg(window_->frameGeometry().height())
                          .arg(available.x())
                          .arg(available.y())
                          .arg(available.width())
                          .arg(available.height())));
}

QTEST_MAIN(TestWorkSafety)
#include "tst_worksafety.moc"

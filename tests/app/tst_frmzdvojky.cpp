// The main window driven as a user drives it: opening from the command line, the mouse
// and keyboard gestures, the check boxes, deletion, the enable rules, the status texts
// and the reopen after an option change.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <optional>

#include "WindowTest.h"

using namespace zd::test;

// Qt Test case that drives the main window through its widgets and actions. QTest runs each
// private slot as a test in declaration order, calls init before and cleanup after each test
// function, and feeds every _data slot's rows to the test of the same name. The window lives in
// window_ and the tests reach it through the helpers of WindowTest.
class TestFrmZdvojky : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void controlsStartAsDesigned_data();
  void controlsStartAsDesigned();
  void keyboardOrderAndMenus();
  void qtOwnTextsAreCzech();
  void fileDialogsShowTheirFilters_data();
  void fileDialogsShowTheirFilters();
  void saveDialogOffersTheSourcesOwnFormat();
  void commandLineFileOpensWhenShown();
  void missingFileIsReportedInTitledMessageBox();
  void doubleClickAddsKeyColumnAndShowsGroups();
  void gesturesToggleOneRecordView_data();
  void gesturesToggleOneRecordView();
  void rightDoubleClickAddsNoKeyColumn_data();
  void rightDoubleClickAddsNoKeyColumn();
  void checkBoxInRowNumberColumnTogglesRecord();
  void ctrlDelDeletesCheckedRecordsAndStripRemovesKeyColumn();
  void manyKeyColumnsStayReachableInStrip();
  void optionChangesReopenOrRebuild();
  void groupOrderListsGroupsSideBySide();
  void matchingOptionsAndKeepRerunFromTheWindow();
  void typoGroupsAreReviewedGroupByGroup();
  void openingFindsTheSeparator();
  void saveOffersEncodingsAndAsksBeforeLosingCharacters_data();
  void saveOffersEncodingsAndAsksBeforeLosingCharacters();

 private:
  QString status(int panel) const;
  std::vector<std::size_t> shownRecords() const;
};

// Runs once before the first test; every test below depends on what setUpWindowTests prepares.
void TestFrmZdvojky::initTestCase() { setUpWindowTests(); }

// Every test starts with the window open on peoplePath_, so a test that needs another file either
// calls openFile on this window or resets window_ and opens a new one.
void TestFrmZdvojky::init() { openWindow(peoplePath_); }

// Destroying the window after each test keeps key columns, marks and options from carrying over
// into the next test.
void TestFrmZdvojky::cleanup() { window_.reset(); }

// Going by the texts the tests compare, panel 0 holds the record count, panel 1 the duplicate
// count and panel 2 the outcome of the last deletion. The label is found by its object name,
// sbStatusPanel followed by the panel number.
QString TestFrmZdvojky::status(int panel) const {
  return window_->findChild<QLabel*>(QStringLiteral("sbStatusPanel%1").arg(panel))->text();
}

// Maps each model row, in view order, to the index of the document record it shows. A filter
// therefore shows up as missing indexes and a group order as a changed order: {0, 2, 4} when only
// the three surname matches are shown, {0, 2, 4, 1, 5} when two groups stand side by side.
std::vector<std::size_t> TestFrmZdvojky::shownRecords() const {
  std::vector<std::size_t> records;
  for (int row = 0; row < window_->model()->rowCount(); ++row)
    records.push_back(window_->model()->recordOfRow(row));
  return records;
}

// Each row is named "object.property", for example "acOpen.shortcut". The expected QVariant
// carries a QString, QKeySequence, bool or int, and its type has to match what property() returns,
// because QCOMPARE on QVariants compares the type as well as the value.
void TestFrmZdvojky::controlsStartAsDesigned_data() {
  QTest::addColumn<QString>("object");
  QTest::addColumn<QByteArray>("property");
  QTest::addColumn<QVariant>("expected");
  // The lambda turns the two C strings into the test's object and property columns and adds the
  // row under its combined name.
  auto row = [](const char* object, const char* property, const QVariant& expected) {
    QTest::addRow("%s.%s", object, property)
        << QString::fromLatin1(object) << QByteArray(property) << expected;
  };
  row("acOpen", "text", QStringLiteral("Otevřít…"));
  row("acOpen", "toolTip", QStringLiteral("Otevřít soubor"));
  row("acOpen", "shortcut", QKeySequence(QStringLiteral("Ctrl+O")));
  row("acSave", "text", QStringLiteral("Uložit"));
  row("acSave", "shortcut", QKeySequence(QStringLiteral("Ctrl+S")));
  row("acSaveAs", "text", QStringLiteral("Uložit jako…"));
  row("acSaveAs", "shortcut", QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  row("acSaveRemoved", "text", QStringLiteral("Uložit odstraněné…"));
  row("acClose", "text", QStringLiteral("Zavřít"));
  row("acClose", "shortcut", QKeySequence(QStringLiteral("Ctrl+W")));
  row("acExit", "shortcut", QKeySequence(QStringLiteral("Ctrl+Q")));
  row("acDup", "text", QStringLiteral("Zdvojky"));
  row("acDup", "toolTip", QStringLiteral("Zobrazit duplicitní záznamy"));
  row("acDup", "shortcut", QKeySequence(QStringLiteral("Ctrl+D")));
  row("acDup", "checkable", true);
  row("acDelDups", "text", QStringLiteral("Odstranit"));
  row("acDelDups", "toolTip",
      QStringLiteral("Odstranit označené záznamy, které jsou zobrazeny v seznamu"));
  row("acDelDups", "shortcut", QKeySequence(QStringLiteral("Ctrl+Del")));
  row("acExit", "text", QStringLiteral("Konec"));
  row("cbOneDup", "text", QStringLiteral("Zobrazit jen zdvojky vybraného záznamu"));
  row("cbOneDup", "toolTip",
      QStringLiteral("Můžete použít také zkratku Ctrl+Enter nebo místní nabídku (pravé "
                     "tlačítko myši) nad zvoleným záznamem"));
  row("cbOneDup", "checked", false);
  row("cbSep", "currentText", QStringLiteral(";"));
  row("cbSep", "editable", true);
  row("cbQuote", "currentText", QStringLiteral("\""));
  // Off and empty until a workbook is open.
  row("cbSheet", "enabled", false);
  row("cbSheet", "count", 0);
  row("sbAddCol", "text", QStringLiteral("Přidat"));
  row("cbHasHeader", "text", QStringLiteral("Názvy sloupců v prvním řádku"));
  row("cbHasHeader", "checked", true);
  row("cbUTF8", "checked", false);
  row("cbIgnoreCase", "text", QStringLiteral("Ignorovat velikost písmen"));
  row("cbIgnoreCase", "toolTip",
      QStringLiteral("Ignorovat velikost písmen při zjišťování duplicit"));
  row("cbIgnoreCase", "checked", true);
  row("cbIgnoreEmpty", "text", QStringLiteral("Ignorovat záznamy s prázdnými sloupci"));
  row("cbIgnoreEmpty", "checked", false);
  row("cbIgnoreAccents", "text", QStringLiteral("Ignorovat diakritiku"));
  row("cbIgnoreAccents", "checked", false);
  row("cbIgnoreSpacing", "text", QStringLiteral("Ignorovat mezery a interpunkci"));
  row("cbIgnoreSpacing", "checked", false);
  row("cbAnyWordOrder", "text", QStringLiteral("Na pořadí slov nezáleží"));
  row("cbAnyWordOrder", "checked", false);
  row("lbKeep", "text", QStringLiteral("Ponechat:"));
  row("cbKeep", "currentText", QStringLiteral("první"));
  row("cbGroupOrder", "text", QStringLiteral("Řadit podle skupin"));
  row("cbGroupOrder", "checked", false);
  row("acGroupOrder", "text", QStringLiteral("Řadit podle skupin"));
  row("acGroupOrder", "checked", false);
  row("acSaveRemoved", "text", QStringLiteral("Uložit odstraněné…"));
  row("acSaveRemoved", "enabled", false);
  // Nothing to save before a file is open, though the path line shows its placeholder.
  row("acSave", "enabled", false);
  row("lbFilePath", "text", QStringLiteral("Otevřete soubor (Ctrl+O) nebo jej přetáhněte sem."));
  row("frmZdvojky", "windowTitle", QStringLiteral("Zdvojky"));
}

void TestFrmZdvojky::controlsStartAsDesigned() {
  QFETCH(QString, object);
  QFETCH(QByteArray, property);
  QFETCH(QVariant, expected);
  // Reuses window_, so the window that init opened on the people file is replaced by an empty one.
  openWindow(QString());  // no file: the controls as they start
  // findChild searches only the window's descendants, so the name frmZdvojky is mapped to the
  // window itself.
  QObject* found = object == QLatin1String("frmZdvojky") ? static_cast<QObject*>(window_.get())
                                                         : window_->findChild<QObject*>(object);
  QVERIFY2(found, qPrintable(object));
  QVariant actual = found->property(property.constData());
  // A caption's accelerator mark is not part of its text.
  if (property == "text") actual = actual.toString().remove(QLatin1Char('&'));
  QCOMPARE(actual, expected);
}

// Walks the focus chain from agbOpen and records, in order, each expected widget that Tab can stop
// at. It then checks the titles and entries of the File, View, Tools and Edit menus, and a few
// shortcuts.
void TestFrmZdvojky::keyboardOrderAndMenus() {
  const QStringList expected = {
      QStringLiteral("agbOpen"),         QStringLiteral("agbSave"),
      QStringLiteral("agbDup"),          QStringLiteral("agbExit"),
      QStringLiteral("cbOneDup"),        QStringLiteral("cbSep"),
      QStringLiteral("cbQuote"),         QStringLiteral("cbSheet"),
      QStringLiteral("sbAddCol"),        QStringLiteral("cbHasHeader"),
      QStringLiteral("cbUTF8"),          QStringLiteral("cbIgnoreCase"),
      QStringLiteral("cbIgnoreEmpty"),   QStringLiteral("cbIgnoreAccents"),
      QStringLiteral("cbIgnoreSpacing"), QStringLiteral("cbAnyWordOrder"),
      QStringLiteral("cbKeep"),          QStringLiteral("cbGroupOrder"),
      QStringLiteral("vstTable")};
  QStringList order;
  QWidget* w = child<QWidget>("agbOpen");
  // The focus chain is circular, so the walk stops once every expected name has been seen. The
  // guard of 200 steps ends it when some names are never reached, and the compare then fails with
  // the partial order.
  for (int guard = 0; guard < 200 && order.size() < expected.size(); ++guard) {
    // Only the widgets that Tab stops at; combo boxes stop at their line edit.
    QWidget* stop = qobject_cast<QLineEdit*>(w) ? w->parentWidget() : w;
    const QString name = stop->objectName();
    // A name already seen is skipped, and so is a widget without Qt::TabFocus, so the list holds
    // only Tab stops, each once.
    if (expected.contains(name) && !order.contains(name) && (w->focusPolicy() & Qt::TabFocus))
      order << name;
    w = w->nextInFocusChain();
  }
  QCOMPARE(order, expected);

  // Lists a menu's entries by object name and writes "-" for each separator, so the layout of the
  // menu can be compared as one list.
  auto names = [](const QMenu* menu) {
    QStringList list;
    for (const QAction* a : menu->actions())
      list << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return list;
  };
  const auto* file = child<QMenu>("miFile");
  const auto* tools = child<QMenu>("miTools");
  const auto* view = child<QMenu>("miView");
  // The accelerator mark is removed so only the visible caption is compared.
  QCOMPARE(file->title().remove(QLatin1Char('&')), QStringLiteral("Soubor"));
  QCOMPARE(tools->title().remove(QLatin1Char('&')), QStringLiteral("Nástroje"));
  QCOMPARE(view->title().remove(QLatin1Char('&')), QStringLiteral("Zobrazit"));
  QCOMPARE(names(file), QStringList({"acOpen", "miRecentAction", "acSave", "acSaveAs",
                                     "acSaveRemoved", "acClose", "-", "acExit"}));
  QCOMPARE(names(view), QStringList({"acGroupOrder", "acNextGroup", "acPrevGroup"}));
  QCOMPARE(names(tools), QStringList({"acDup", "acDelDups"}));
  const auto* edit = child<QMenu>("miEdit");
  QCOMPARE(edit->title().remove(QLatin1Char('&')), QStringLiteral("Úpravy"));
  QCOMPARE(names(edit), QStringList({"acUndo", "acRedo", "acCopy", "-", "acKeepThis", "acNotDups",
                                     "-", "acFind", "acFindNext", "acFindPrevious"}));
  QCOMPARE(child<QAction>("acKeepThis")->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
  QCOMPARE(child<QAction>("acNextGroup")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Down")));
  QCOMPARE(child<QAction>("acUndo")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
  QCOMPARE(child<QAction>("acRedo")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
}

// QCoreApplication::translate returns the source text unless a translator for Qt's own contexts is
// installed, so these compares pass only when Czech Qt translations are loaded in the test
// application.
void TestFrmZdvojky::qtOwnTextsAreCzech() {
  // The buttons of message boxes and file dialogs take these texts.
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Zrušit"));
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("Otevřít"));
  QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"),
           QStringLiteral("Název &souboru:"));
}

// Both rows expect the overwrite confirmation to be on. The save row's second type name is built
// from AnsiEncodingName, so it follows the encoding of the machine that runs the test.
void TestFrmZdvojky::fileDialogsShowTheirFilters_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<bool>("asksBeforeReplacing");
  QTest::addRow("open")
      << QStringLiteral("acOpen")
      << QStringList{"Tabulky (*.csv, *.txt, *.dbf, *.xls, *.xlsx, *.xlsm, *.ods)",
                     "Textové soubory s oddělovačem (*.csv)",
                     "Textové soubory (*.txt)",
                     "DBase (*.dbf)",
                     "Soubory Microsoft Excel (*.xls)",
                     "Sešity Microsoft Excel 2007 a novější (*.xlsx, *.xlsm)",
                     "Tabulky OpenDocument (*.ods)",
                     "Všechny soubory (*.*)"}
      << true;  // the open dialog replaces nothing
  QTest::addRow("save") << QStringLiteral("acSaveAs")
                        << QStringList{"CSV v UTF-8 (*.csv)",
                                       QStringLiteral("CSV v kódování ") +
                                           QString::fromStdU16String(
                                               zd::TDupDocument::AnsiEncodingName()) +
                                           QStringLiteral(" (*.csv)"),
                                       "Sešit Excelu (*.xlsx)", "Tabulka OpenDocument (*.ods)"}
                        << true;
}

// Triggers the action and lets the scripted step read the file dialog that comes up and then
// cancel it. Judging by the step below, a step returns the failure text, or an empty string when
// the dialog was as expected.
void TestFrmZdvojky::fileDialogsShowTheirFilters() {
  QFETCH(QString, action);
  QFETCH(QStringList, shown);
  QFETCH(bool, asksBeforeReplacing);
  QStringList seen;
  QString suffix;
  bool confirms = true;
  DialogScript script({[&](QWidget* w) -> QString {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return QStringLiteral("expected a file dialog");
    // fileTypeCombo is the object name of the type box in Qt's own widget-based file dialog. If no
    // such box is found, seen stays empty and the compare of the filters fails.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
      for (int i = 0; i < types->count(); ++i) seen << types->itemText(i);
    suffix = dialog->defaultSuffix();
    // Overwrite confirmation counts as on unless the dialog carries DontConfirmOverwrite.
    confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    // Rejecting the dialog leaves no file opened or written.
    dialog->reject();
    return {};
  }});
  // trigger runs the action's slot straight away; the modal dialog it opens is handled by the
  // script.
  child<QAction>(action.toLatin1().constData())->trigger();
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QCOMPARE(seen, shown);
  // Both dialogs are expected to add .csv to a name that is typed without a suffix.
  QCOMPARE(suffix, QStringLiteral("csv"));
  QCOMPARE(confirms, asksBeforeReplacing);
}

// A DBF source: the save dialog adds the two DBF types, preselects the table's own and
// suggests a new name beside it, never the source.
void TestFrmZdvojky::saveDialogOffersTheSourcesOwnFormat() {
  // The non-ASCII name checks that the suggested output name is derived correctly from such a
  // name.
  const QString table = dir_.filePath(QStringLiteral("lidé.dbf"));
  // The .dbt file is copied beside the table under the same base name, so the table opens together
  // with it.
  QVERIFY(QFile::copy(QStringLiteral(ZDVOJKY_TESTS_DIR "/dbf/data/db3_people.dbf"), table));
  QVERIFY(QFile::copy(QStringLiteral(ZDVOJKY_TESTS_DIR "/dbf/data/db3_people.dbt"),
                      dir_.filePath(QStringLiteral("lidé.dbt"))));
  // Closes the people window from init before opening the DBF copy.
  window_.reset();
  openWindow(table);
  QStringList seen;
  QString selected, file, suffix;
  DialogScript script({[&](QWidget* w) -> QString {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return QStringLiteral("expected a file dialog");
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
      for (int i = 0; i < types->count(); ++i) seen << types->itemText(i);
    selected = dialog->selectedNameFilter();
    file = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    suffix = dialog->defaultSuffix();
    dialog->reject();
    return {};
  }});
  // Plain Save on a DBF source is expected to open a save dialog rather than write over the
  // source.
  child<QAction>("acSave")->trigger();
  QVERIFY2(script.finish(), qPrintable(script.report()));
  // mid(2) skips the two CSV types, since the name of the second depends on the machine's ANSI
  // encoding.
  QCOMPARE(seen.mid(2),
           (QStringList{"Sešit Excelu (*.xlsx)", "Tabulka OpenDocument (*.ods)",
                        "Tabulka DBF (*.dbf)", "Tabulka DBF, odstraněné jen označit (*.dbf)"}));
  // Both DBF type names start with "Tabulka DBF" and only the second contains a comma, so this
  // accepts only the plain DBF type as preselected.
  QVERIFY2(selected.startsWith(QStringLiteral("Tabulka DBF")) && !selected.contains(u','),
           qPrintable(selected));
  // The suggested file keeps the source's base name with "(bez zdvojek)" added, so it never names
  // the source.
  QVERIFY2(file.startsWith(QStringLiteral("lidé (bez zdvojek)")), qPrintable(file));
  QCOMPARE(suffix, QStringLiteral("dbf"));
}

// Checks the state that init leaves: the title and path label name the file, 6 records are
// counted, and no duplicate or deletion text is shown yet.
void TestFrmZdvojky::commandLineFileOpensWhenShown() {
  QCOMPARE(window_->windowTitle(), QStringLiteral("lidé.csv - Zdvojky"));
  QCOMPARE(child<QLabel>("lbFilePath")->text(), peoplePath_);
  QCOMPARE(status(0), QStringLiteral("Záznamů: 6"));
  QCOMPARE(status(1), QString());
  QCOMPARE(status(2), QString());
  const zd::RecordModel* model = window_->model();
  QCOMPARE(model->columnCount(), 4);
  // Column 0 is the row-number column, so data columns start at 1, and record 5 shows "6." because
  // the numbering is 1-based.
  QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("#"));
  QCOMPARE(model->headerData(kSurname, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("Příjmení"));
  QCOMPARE(model->data(index(5, 0), Qt::DisplayRole).toString(), QStringLiteral("6."));
  QCOMPARE(model->data(index(5, kSurname), Qt::DisplayRole).toString(), QStringLiteral("Černý"));
  QCOMPARE(model->data(index(5, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  // Cells are shown read-only: the editable flag is absent from the data columns.
  QCOMPARE(model->flags(index(5, kSurname)) & Qt::ItemIsEditable, Qt::NoItemFlags);
  // Save needs a table read from a file; the duplicate display needs a key column.
  QVERIFY(child<QAction>("acSave")->isEnabled());
  QVERIFY(!child<QAction>("acDup")->isEnabled());
  QVERIFY(!child<QToolButton>("agbDup")->isEnabled());
  // Columns cannot be dragged into a new order, but their headers still respond to clicks for
  // sorting.
  QVERIFY(!window_->table()->horizontalHeader()->sectionsMovable());
  QVERIFY(window_->table()->horizontalHeader()->sectionsClickable());  // sorting
  QVERIFY(window_->table()->showGrid());
}

// The message box comes up while openWindow runs, so the script has to be set up before it. press
// records the title, text and buttons of the box it answers into box.
void TestFrmZdvojky::missingFileIsReportedInTitledMessageBox() {
  window_.reset();
  const QString missing = dir_.filePath(QStringLiteral("není.csv"));
  BoxSeen box;
  DialogScript script({press(QStringLiteral("OK"), &box)});
  openWindow(missing);
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QCOMPARE(box.title, QStringLiteral("Zdvojky"));
  QCOMPARE(box.text, QStringLiteral("Soubor neexistuje!\n\n") + missing);
  QCOMPARE(box.buttons.size(), 1);
  // After a failed open the path label shows its placeholder again and the title carries no file
  // name.
  QCOMPARE(child<QLabel>("lbFilePath")->text(),
           QStringLiteral("Otevřete soubor (Ctrl+O) nebo jej přetáhněte sem."));
  QCOMPARE(window_->windowTitle(), QStringLiteral("Zdvojky"));
}

// Double-clicking a value cell makes its column a key column and switches the duplicate display
// on.
void TestFrmZdvojky::doubleClickAddsKeyColumnAndShowsGroups() {
  doubleClick(1, kSurname);

  // The btnDupCols strip holds one tool button per key column, captioned with that column's
  // header.
  const auto keys = child<QWidget>("btnDupCols")->findChildren<QToolButton*>();
  QCOMPARE(keys.size(), 1);
  QCOMPARE(keys.first()->text(), QStringLiteral("Příjmení"));
  QVERIFY(child<QAction>("acDup")->isEnabled());
  QVERIFY(child<QAction>("acDup")->isChecked());
  QVERIFY(child<QToolButton>("agbDup")->isChecked());
  // Novák, Novák and novák: the later two carry the check mark.
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 2, 4}));
  const zd::RecordModel* model = window_->model();
  QCOMPARE(model->data(index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  QCOMPARE(model->data(index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(model->data(index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
  // Row 2 shows record 4, so its number is "5.": row numbers follow the record, not the row.
  QCOMPARE(model->data(index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("5."));
  QCOMPARE(status(0), QStringLiteral("Záznamů: 6"));
  // The count covers every record in a duplicate group, the kept one included: 3 surname matches
  // here, and 5 for the two first-name groups in the next test.
  QCOMPARE(status(1), QStringLiteral("Duplicitních: 3"));
  QCOMPARE(status(2), QString());

  // The same column twice is still one key column.
  doubleClick(0, kSurname);
  QCOMPARE(child<QWidget>("btnDupCols")->findChildren<QToolButton*>().size(), 1);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 2, 4}));
}

// The same gesture is tested twice, once from the keyboard and once from the context menu.
void TestFrmZdvojky::gesturesToggleOneRecordView_data() {
  QTest::addColumn<bool>("rightClick");
  QTest::addRow("Ctrl+Enter") << false;
  QTest::addRow("context menu") << true;
}

void TestFrmZdvojky::gesturesToggleOneRecordView() {
  QFETCH(bool, rightClick);
  zd::RecordView* view = window_->table();
  // First names form two groups, Jan (0, 2, 4) and Petr (1, 5), so only record 3 is filtered out.
  doubleClick(0, kFirstName);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 2, 4, 5}));
  auto* oneDup = child<QCheckBox>("cbOneDup");

  // Petr is on the second row; the gesture narrows the view to the two Petrs.
  auto gesture = [&](int row) {
    if (rightClick) {
      chooseFromContextMenu(view->viewport(), cellCenter(row, kFirstName), "acShowGroup");
    } else {
      // The left click makes the Petr cell current before Ctrl+Enter acts on the current record.
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCenter(row, kFirstName));
      QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    }
  };
  gesture(1);
  QVERIFY(oneDup->isChecked());
  QCOMPARE(shownRecords(), std::vector<std::size_t>({1, 5}));
  // In the narrowed view record 1 is on row 0, so the focused record and the current row differ: 1
  // and 0.
  QCOMPARE(window_->document().FocusedRecord(), std::optional<std::size_t>(1));
  QCOMPARE(view->currentIndex().row(), 0);
  // The count stays at 5 while only two rows are shown, because it counts all duplicates, not the
  // rows in view.
  QCOMPARE(status(1), QStringLiteral("Duplicitních: 5"));

  // The same gesture on the same record switches the one-record view off again and brings back
  // both groups.
  gesture(1);
  QVERIFY(!oneDup->isChecked());
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 2, 4, 5}));

  // A change of the box by the program is handled like a click.
  view->setCurrentIndex(index(0, kFirstName));
  oneDup->setChecked(true);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 2, 4}));
}

// The gesture is tried on a value cell and on the row-number cell, which lies in a separate fixed
// view.
void TestFrmZdvojky::rightDoubleClickAddsNoKeyColumn_data() {
  QTest::addColumn<bool>("onRowNumber");
  QTest::addRow("value cell") << false;
  QTest::addRow("row number") << true;
}

void TestFrmZdvojky::rightDoubleClickAddsNoKeyColumn() {
  QFETCH(bool, onRowNumber);
  zd::RecordView* view = window_->table();
  auto* oneDup = child<QCheckBox>("cbOneDup");

  // Two quick right clicks: the second press arrives as a double-click, which must not
  // add the focused column as a key column. The first selects the record under the mouse.
  QWidget* target = onRowNumber ? view->fixedColumnView()->viewport() : view->viewport();
  const QPoint at = onRowNumber ? view->fixedColumnView()->visualRect(index(1, 0)).center()
                                : cellCenter(1, kSurname);
  // A single right click selects the whole row under the mouse and makes it current.
  QTest::mouseClick(target, Qt::RightButton, {}, at);
  QCOMPARE(view->currentIndex().row(), 1);
  QVERIFY(view->selectionModel()->isRowSelected(1));
  QTest::mouseDClick(target, Qt::RightButton, {}, at);
  // The explicit release ends the second press, so no button is left held down.
  QTest::mouseRelease(target, Qt::RightButton, {}, at);
  QVERIFY(!oneDup->isChecked());
  // Afterwards there is no key column, no strip button and no duplicate display, and all 6 records
  // are still listed.
  QVERIFY(window_->document().KeyColumns().empty());
  QVERIFY(child<QWidget>("btnDupCols")->findChildren<QToolButton*>().isEmpty());
  QVERIFY(!child<QAction>("acDup")->isChecked());
  QCOMPARE(window_->model()->rowCount(), 6);
}

// Clicks the check box drawn in the row-number cell of row 3 twice to toggle the record's mark,
// then clicks elsewhere in that cell to focus the record.
void TestFrmZdvojky::checkBoxInRowNumberColumnTogglesRecord() {
  zd::RecordView* view = window_->table();
  QTableView* fixed = view->fixedColumnView();
  QVERIFY(fixed->isVisible());

  // Where the style draws the check box of the row-number cell of the fourth row.
  QStyleOptionViewItem option;
  option.initFrom(fixed);
  option.rect = fixed->visualRect(index(3, 0));
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = QStringLiteral("4.");
  const QPoint box = fixed->style()
                         ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, fixed)
                         .center();

  const auto& records = window_->document().Records();
  // Each click on the indicator flips Checked on the document record itself; the model's
  // CheckStateRole reflects it.
  QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, box);
  QVERIFY(records[3].Checked);
  QCOMPARE(window_->model()->data(index(3, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, box);
  QVERIFY(!records[3].Checked);
  // Clicking the row number focuses the record, never the row-number column itself.
  const QRect cell = fixed->visualRect(index(3, 0));
  QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {},
                    QPoint(cell.right() - 4, cell.center().y()));
  QVERIFY(!records[3].Checked);
  QCOMPARE(window_->document().FocusedRecord(), std::optional<std::size_t>(3));
  QCOMPARE(view->currentIndex().row(), 3);
  QVERIFY(view->currentIndex().column() >= 1);
}

void TestFrmZdvojky::ctrlDelDeletesCheckedRecordsAndStripRemovesKeyColumn() {
  zd::RecordView* view = window_->table();
  doubleClick(0, kSurname);
  QCOMPARE(status(1), QStringLiteral("Duplicitních: 3"));

  // Window shortcuts such as Ctrl+Del fire only in the active window, so the test waits for
  // activation before the key press.
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);

  // Of the 6 records the two checked surname duplicates go, leaving 4. The display stays on with
  // no group left, so it shows 0 rows.
  QCOMPARE(status(0), QStringLiteral("Záznamů: 4"));
  QCOMPARE(status(1), QStringLiteral("Duplicitních: 0"));
  QCOMPARE(status(2), QStringLiteral("Odstraněny 2 záznamy."));
  QCOMPARE(window_->model()->rowCount(), 0);
  // Deletion must not leave a busy cursor behind.
  QVERIFY(QApplication::overrideCursor() == nullptr);

  // Removing the last key column switches the display off and disables it.
  const auto keys = child<QWidget>("btnDupCols")->findChildren<QToolButton*>();
  QCOMPARE(keys.size(), 1);
  // Clicking a strip button removes its key column.
  QTest::mouseClick(keys.first(), Qt::LeftButton);
  QCOMPARE(child<QWidget>("btnDupCols")->findChildren<QToolButton*>().size(), 0);
  QVERIFY(!child<QAction>("acDup")->isEnabled());
  QVERIFY(!child<QAction>("acDup")->isChecked());
  QVERIFY(!child<QToolButton>("agbDup")->isChecked());
  QCOMPARE(status(1), QString());
  // With the display off all 4 remaining records are listed, and the numbering closes up: the last
  // of them, formerly "6.", now shows "4.".
  QCOMPARE(window_->model()->rowCount(), 4);
  QCOMPARE(window_->model()->data(index(3, kSurname), Qt::DisplayRole).toString(),
           QStringLiteral("Černý"));
  QCOMPARE(window_->model()->data(index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("4."));
}

void TestFrmZdvojky::manyKeyColumnsStayReachableInStrip() {
  // Equal records, so the duplicate display keeps a row to add the next column from.
  const QString path = write(QStringLiteral("široká.csv"),
                             "\xEF\xBB\xBF"
                             "Jméno;Příjmení;Obec;Ulice;Číslo popisné;PSČ;Telefon;Poznámka\r\n"
                             "Jan;Novák;Praha;Dlouhá;12;11000;123;a\r\n"
                             "Jan;Novák;Praha;Dlouhá;12;11000;123;a\r\n"
                             "Jan;Novák;Praha;Dlouhá;12;11000;123;a\r\n"
                             "Jan;Novák;Praha;Dlouhá;12;11000;123;a\r\n"
                             "Jan;Novák;Praha;Dlouhá;12;11000;123;a\r\n"
                             "Jan;Novák;Praha;Dlouhá;12;11000;123;a\r\n");
  openWindow(path);
  // Adds columns 1 to 7 of the 8 as keys, each from row 0 of the display. Because all rows are
  // equal, row 0 still exists after every addition.
  for (int column = 1; column <= 7; ++column) {
    window_->table()->setCurrentIndex(index(0, column));
    window_->sbAddColClick();
  }
  const auto keys = child<QWidget>("btnDupCols")->findChildren<QToolButton*>();
  QCOMPARE(keys.size(), 7);

  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  // The last button added is in view, and every other one comes into view, whole, when
  // it takes the focus.
  QCOMPARE(keys.last()->visibleRegion().boundingRect().width(), keys.last()->width());
  for (QToolButton* b : keys) {
    b->setFocus();
    QVERIFY(b->hasFocus());
    // Every key button is expected to have the same width as the first.
    QCOMPARE(b->width(), keys.first()->width());
    QCOMPARE(b->visibleRegion().boundingRect().width(), b->width());
  }

  // The seventh key column is the seventh header, Telefon; clicking its button removes only that
  // column, leaving 6 buttons.
  QCOMPARE(keys.last()->text(), QStringLiteral("Telefon"));
  QTest::mouseClick(keys.last(), Qt::LeftButton);
  QStringList captions;
  for (QToolButton* b : child<QWidget>("btnDupCols")->findChildren<QToolButton*>())
    captions << b->text();
  QCOMPARE(captions.size(), 6);
  QVERIFY(!captions.contains(QStringLiteral("Telefon")));
}

void TestFrmZdvojky::optionChangesReopenOrRebuild() {
  doubleClick(0, kSurname);
  QVERIFY(child<QAction>("acDup")->isChecked());

  // Typing a separator reads the file again: with "," every line is one value, and the
  // key columns are gone with the old columns.
  QLineEdit* separator = child<QComboBox>("cbSep")->lineEdit();
  // Selecting all first makes the typed character replace the separator instead of being added to
  // it.
  separator->selectAll();
  QTest::keyClicks(separator, QStringLiteral(","));
  // One data column plus the row-number column. The header keeps the whole first line because it
  // holds no comma.
  QCOMPARE(window_->model()->columnCount(), 2);
  QCOMPARE(window_->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("Jméno;Příjmení;Obec"));
  // Key columns refer to the old columns, so re-reading clears them and disables the duplicate
  // display.
  QCOMPARE(child<QWidget>("btnDupCols")->findChildren<QToolButton*>().size(), 0);
  QVERIFY(!child<QAction>("acDup")->isEnabled());
  QVERIFY(!child<QAction>("acDup")->isChecked());

  // Going back to ";" reads the file again into its 3 columns and 6 records.
  separator->selectAll();
  QTest::keyClicks(separator, QStringLiteral(";"));
  QCOMPARE(window_->model()->columnCount(), 4);
  QCOMPARE(status(0), QStringLiteral("Záznamů: 6"));

  // The header option rebuilds the records from the table in memory.
  QTest::mouseClick(child<QCheckBox>("cbHasHeader"), Qt::LeftButton);
  // Without the header option the first line becomes a record, making 7. Columns are then headed
  // by their number, so the surname column reads "2." and its first value is the former caption.
  QCOMPARE(status(0), QStringLiteral("Záznamů: 7"));
  QCOMPARE(window_->model()->headerData(kSurname, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("2."));
  QCOMPARE(window_->model()->data(index(0, kSurname), Qt::DisplayRole).toString(),
           QStringLiteral("Příjmení"));
}

void TestFrmZdvojky::groupOrderListsGroupsSideBySide() {
  doubleClick(0, kFirstName);  // Jan at 0, 2 and 4; Petr at 1 and 5
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 2, 4, 5}));
  const zd::RecordModel* model = window_->model();
  QCOMPARE(model->columnCount(), 4);

  // Clicking the check box also checks the menu action, so the two stay in step.
  QTest::mouseClick(child<QCheckBox>("cbGroupOrder"), Qt::LeftButton);
  QVERIFY(child<QAction>("acGroupOrder")->isChecked());
  // Records of a group are listed together, Jan's 0, 2, 4 before Petr's 1, 5.
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 2, 4, 1, 5}));
  const int group = model->groupColumn();
  // The group column is added after the three data columns, as model column 4, and the header
  // moves it to visual position 1, right after the row numbers.
  QCOMPARE(group, 4);
  QCOMPARE(window_->table()->horizontalHeader()->visualIndex(group), 1);
  QCOMPARE(model->headerData(group, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("Skupina"));
  QCOMPARE(model->data(index(2, group), Qt::DisplayRole).toString(), QStringLiteral("1 / 3"));
  QCOMPARE(model->data(index(3, group), Qt::DisplayRole).toString(), QStringLiteral("2 / 2"));
  // Row 2 shows record 4, whose "jan" joins the Jan group because case is ignored by default.
  QCOMPARE(model->data(index(2, kFirstName), Qt::DisplayRole).toString(), QStringLiteral("jan"));

  // Marks, the one-record view and the focus follow the records, not the rows.
  child<QComboBox>("cbKeep")->setCurrentIndex(1);  // poslední
  QCOMPARE(model->data(index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(model->data(index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  QCOMPARE(model->data(index(4, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  // Row 3 holds record 1 in group order, so the focused record becomes 1.
  window_->table()->setCurrentIndex(index(3, kFirstName));
  QCOMPARE(window_->document().FocusedRecord(), std::optional<std::size_t>(1));
  child<QCheckBox>("cbOneDup")->setChecked(true);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({1, 5}));
  child<QCheckBox>("cbOneDup")->setChecked(false);

  // Off from the menu: record order, no group column, the focus on the same record.
  child<QAction>("acGroupOrder")->trigger();
  QVERIFY(!child<QCheckBox>("cbGroupOrder")->isChecked());
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 2, 4, 5}));
  QCOMPARE(model->groupColumn(), -1);
  QCOMPARE(model->columnCount(), 4);
  // In record order, record 1 is again on row 1, so the current row follows the record.
  QCOMPARE(window_->table()->currentIndex().row(), 1);
}

void TestFrmZdvojky::matchingOptionsAndKeepRerunFromTheWindow() {
  const QString path =
      write(QStringLiteral("přízvuky.csv"),
            "\xEF\xBB\xBFP\xC5\x99\xC3\xADjmen\xC3\xAD;Pozn\r\nNov\xC3\xA1k;\r\nNovak;x\r\n"
            "Praha 1;\r\nPraha1;\r\nEva;\r\nNov\xC3\xA1k Jan;\r\n");
  openWindow(path);
  // Column 1 is the only key column. No two values are equal as written, so nothing is shown.
  doubleClick(0, 1);
  QCOMPARE(shownRecords(), std::vector<std::size_t>());
  QTest::mouseClick(child<QCheckBox>("cbIgnoreAccents"), Qt::LeftButton);
  // Ignoring accents groups records 0 and 1.
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1}));
  QTest::mouseClick(child<QCheckBox>("cbIgnoreSpacing"), Qt::LeftButton);
  // Ignoring spacing also groups "Praha 1" with "Praha1", records 2 and 3.
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 2, 3}));
  QCOMPARE(status(1), QStringLiteral("Duplicitních: 4"));

  child<QComboBox>("cbKeep")->setCurrentIndex(2);  // nejúplnější: Novak has a note
  // Record 1 is kept for its note, so record 0 of that group is checked and record 1 is not.
  QCOMPARE(window_->model()->data(index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(window_->model()->data(index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

  QVERIFY(!child<QAction>("acSaveRemoved")->isEnabled());
  // Deleting the checked records, 0 and 3, makes the removed records available to save.
  window_->acDelDupsExecute();
  QVERIFY(child<QAction>("acSaveRemoved")->isEnabled());
  // The removed records' text repeats the header, quotes every value and ends each line with CRLF.
  QCOMPARE(window_->document().RemovedSaveText(),
           QStringLiteral("\"Příjmení\";\"Pozn\"\r\n\"Novák\";\"\"\r\n\"Praha1\";\"\"\r\n")
               .toStdU16String());
}

void TestFrmZdvojky::typoGroupsAreReviewedGroupByGroup() {
  const QString path = write(QStringLiteral("překlepy.csv"),
                             "P\xC5\x99\xC3\xADjmen\xC3\xAD;Pozn\r\nNov\xC3\xA1k;\r\n"
                             "Dvo\xC5\x99\xC3\xA1k;\r\nNow\xC3\xA1k;\r\nNov\xC3\xA1k;\r\n"
                             "Dvo\xC5\x99\xC3\xA1k;\r\nKu\xC4\x8D\x65ra;\r\n");
  openWindow(path);
  doubleClick(0, 1);
  // Exact matches group records 0 with 3 and 1 with 4, making two groups.
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 3, 4}));
  QCOMPARE(child<QLabel>("sbStatusGroups")->text(), QStringLiteral("Skupin: 2"));
  // Typo matching adds record 2 to the first group as a look-alike; the number of groups stays 2,
  // one of them with typos.
  QTest::mouseClick(child<QCheckBox>("cbTypos"), Qt::LeftButton);
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 1, 2, 3, 4}));
  QCOMPARE(child<QLabel>("sbStatusGroups")->text(), QStringLiteral("Skupin: 2 (s překlepy 1)"));

  QTest::mouseClick(child<QCheckBox>("cbGroupOrder"), Qt::LeftButton);
  // Group order lists the first group (0, 2, 3) before the second (1, 4).
  QCOMPARE(shownRecords(), std::vector<std::size_t>({0, 2, 3, 1, 4}));
  const zd::RecordModel* model = window_->model();
  auto checked = [&](int row) {
    return model->data(index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
  };
  // The look-alike is left for the user; the second Novák is checked as ever.
  QCOMPARE((std::vector<bool>{checked(0), checked(1), checked(2), checked(3), checked(4)}),
           (std::vector<bool>{false, false, true, false, true}));
  const int group = model->groupColumn();
  // The "≈" prefix marks a group that has look-alikes.
  QCOMPARE(model->data(index(0, group), Qt::DisplayRole).toString(), QStringLiteral("≈ 1 / 3"));
  QCOMPARE(model->data(index(3, group), Qt::DisplayRole).toString(), QStringLiteral("2 / 2"));
  // The slip: w in Nowák.
  QCOMPARE(model->data(index(1, 1), zd::RecordModel::kTypoMarksRole).toByteArray(),
           QByteArray("\0\0\1\0\0", 5));
  // A record without slips gives a null marks value instead of an empty array.
  QVERIFY(model->data(index(0, 1), zd::RecordModel::kTypoMarksRole).isNull());

  // Ctrl+Down and Ctrl+Up go from group to group, to its first row.
  window_->table()->setFocus();
  window_->table()->setCurrentIndex(index(1, 1));
  // From row 1, inside the first group, Ctrl+Down goes to row 3, the first row of the second
  // group, and Ctrl+Up from there goes back to row 0.
  QTest::keyClick(window_->table(), Qt::Key_Down, Qt::ControlModifier);
  QCOMPARE(window_->table()->currentIndex().row(), 3);
  QTest::keyClick(window_->table(), Qt::Key_Up, Qt::ControlModifier);
  QCOMPARE(window_->table()->currentIndex().row(), 0);

  // Ctrl+K keeps the focused look-alike and checks the rest of its group.
  window_->table()->setCurrentIndex(index(1, 1));
  // Ctrl+K on row 1 checks rows 0 and 2 of its group and leaves row 4 of the other group as it
  // was.
  QTest::keyClick(window_->table(), Qt::Key_K, Qt::ControlModifier);
  QCOMPARE((std::vector<bool>{checked(0), checked(1), checked(2), checked(3), checked(4)}),
           (std::vector<bool>{true, false, true, false, true}));
  // acNotDups clears the marks of the focused group only; row 4 stays checked.
  child<QAction>("acNotDups")->trigger();
  QCOMPARE((std::vector<bool>{checked(0), checked(1), checked(2), checked(3), checked(4)}),
           (std::vector<bool>{false, false, false, false, true}));
  // Each is a step: Ctrl+Z takes "Toto nejsou zdvojky" back.
  QCOMPARE(child<QAction>("acUndo")->text(), QStringLiteral("Zpět: toto nejsou zdvojky"));
  QTest::keyClick(window_->table(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE((std::vector<bool>{checked(0), checked(1), checked(2), checked(3), checked(4)}),
           (std::vector<bool>{true, false, true, false, true}));

  // All the matching options fit a window 800 pixels wide.
  window_->resize(800, window_->height());
  // The resize can reach the window later, so the width is polled until it reads 800.
  QTRY_COMPARE(window_->width(), 800);
  for (const char* name : {"cbIgnoreAccents", "cbIgnoreSpacing", "cbAnyWordOrder", "cbTypos"}) {
    auto* box = child<QCheckBox>(name);
    // The rectangle uses the box's size hint, so the check needs room for the full caption even
    // where the layout squeezes the box.
    const QRect shown(box->mapTo(window_.get(), QPoint(0, 0)), box->sizeHint());
    QVERIFY2(window_->rect().contains(shown), name);
  }
}

void TestFrmZdvojky::openingFindsTheSeparator() {
  auto* box = child<QComboBox>("cbSep");
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  // Tab appears in the list under the word "Tabulátor".
  QCOMPARE(items, (QStringList{";", ",", QStringLiteral("Tabulátor"), "|"}));

  const struct {
    const char* name;
    QByteArray bytes;
    QString shown;
  } files[] = {{"čárky.csv", "a,b,c\n1,2,3\n", QStringLiteral(",")},
               {"tabulátory.txt", "a\tb\tc\n1\t2\t3\n", QStringLiteral("Tabulátor")}};
  for (const auto& f : files) {
    const QString path = write(QString::fromUtf8(f.name), f.bytes);
    // Resetting to ";" before each open shows that opening changes the separator to the one found
    // in the file.
    box->setCurrentIndex(0);
    window_->openFile(path);
    QCOMPARE(box->currentText(), f.shown);
    // Three values per line plus the row-number column give 4 columns, and the table holds both
    // lines, the header line included.
    QCOMPARE(window_->model()->columnCount(), 4);
    QCOMPARE(window_->document().Table().RowCount(), 2u);
  }

  // Choosing a separator reads the file with that one, as chosen.
  box->setCurrentIndex(0);
  QCOMPARE(box->currentText(), QStringLiteral(";"));
  QCOMPARE(window_->model()->columnCount(), 2);
}

void TestFrmZdvojky::saveOffersEncodingsAndAsksBeforeLosingCharacters_data() {
  QTest::addColumn<QString>("action");  // acSaveRemoved: after deleting by the first column
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("preselected");  // 0 UTF-8, 1 ANSI
  QTest::addColumn<int>("chosen");
  QTest::addColumn<int>("answer");        // QMessageBox button, 0 when no question comes
  QTest::addColumn<QString>("example");   // the value the question names
  QTest::addColumn<QByteArray>("saved");  // empty: nothing written
  const QString save = QStringLiteral("acSaveAs");
  const QString removed = QStringLiteral("acSaveRemoved");
  // A UTF-8 file with a byte order mark whose value cannot be written in Windows-1250, so choosing
  // ANSI brings the question.
  const QByteArray soren = "\xEF\xBB\xBFJm\xC3\xA9no\r\nS\xC3\xB8ren\r\n";
  // A file already in the ANSI code page: its type is preselected and all characters fit, so no
  // question comes.
  const QByteArray ansi = "Jm\xE9no\r\nJi\xF8\xED\r\n";
  QTest::addRow("UTF-8 file, UTF-8 kept")
      << save << soren << 0 << 0 << 0 << QString()
      << QByteArray("\xEF\xBB\xBF\"Jm\xC3\xA9no\"\r\n\"S\xC3\xB8ren\"\r\n");
  // Yes switches back to UTF-8, so the file is written with a byte order mark.
  QTest::addRow("ANSI chosen, then UTF-8 after all")
      << save << soren << 0 << 1 << int(QMessageBox::Yes) << QStringLiteral("Søren")
      << QByteArray("\xEF\xBB\xBF\"Jm\xC3\xA9no\"\r\n\"S\xC3\xB8ren\"\r\n");
  // No keeps ANSI, and the character it cannot hold is written as "?".
  QTest::addRow("ANSI chosen and kept")
      << save << soren << 0 << 1 << int(QMessageBox::No) << QStringLiteral("Søren")
      << QByteArray("\"Jm\xE9no\"\r\n\"S?ren\"\r\n");
  // Cancel stops the save, so no file is written.
  QTest::addRow("ANSI chosen, then cancelled")
      << save << soren << 0 << 1 << int(QMessageBox::Cancel) << QStringLiteral("Søren")
      << QByteArray();
  QTest::addRow("1250 file") << save << ansi << 1 << 1 << 0 << QString()
                             << QByteArray("\"Jm\xE9no\"\r\n\"Ji\xF8\xED\"\r\n");

  // The removed records: Søren goes, Åsa stays. The question is about what the file of
  // removed records will hold.
  const QByteArray people =
      "\xEF\xBB\xBFK;Jm\xC3\xA9no\r\na;\xC3\x85sa\r\na;S\xC3\xB8ren\r\nb;Ji\xC5\x99\xC3\xAD\r\n";
  QTest::addRow("removed, UTF-8 kept")
      << removed << people << 0 << 0 << 0 << QString()
      << QByteArray("\xEF\xBB\xBF\"K\";\"Jm\xC3\xA9no\"\r\n\"a\";\"S\xC3\xB8ren\"\r\n");
  QTest::addRow("removed, ANSI chosen and kept")
      << removed << people << 0 << 1 << int(QMessageBox::No) << QStringLiteral("Søren")
      << QByteArray("\"K\";\"Jm\xE9no\"\r\n\"a\";\"S?ren\"\r\n");
  QTest::addRow("removed, ANSI chosen, then cancelled")
      << removed << people << 0 << 1 << int(QMessageBox::Cancel) << QStringLiteral("Søren")
      << QByteArray();
  // Two equal rows in the ANSI code page: one is removed and saved in ANSI without a question.
  QTest::addRow("removed, 1250 file")
      << removed << QByteArray("K;Jm\xE9no\r\na;Ji\xF8\xED\r\na;Ji\xF8\xED\r\n") << 1 << 1 << 0
      << QString() << QByteArray("\"K\";\"Jm\xE9no\"\r\n\"a\";\"Ji\xF8\xED\"\r\n");
}

void TestFrmZdvojky::saveOffersEncodingsAndAsksBeforeLosingCharacters() {
  QFETCH(QString, action);
  QFETCH(QByteArray, bytes);
  QFETCH(int, preselected);
  QFETCH(int, chosen);
  QFETCH(int, answer);
  QFETCH(QString, example);
  QFETCH(QByteArray, saved);
  // The expected bytes and the question's text assume Windows-1250, so on other machines the test
  // is skipped.
  if (zd::TDupDocument::AnsiEncodingName() != u"Windows-1250") QSKIP("needs a Czech locale");
  const QString out = dir_.filePath(QStringLiteral("výstup.csv"));
  // Removing a file left over from an earlier row keeps the "nothing written" check meaningful.
  QFile::remove(out);
  window_->openFile(write(QStringLiteral("vstup.csv"), bytes));
  // For the removed records, the first data column becomes the key and the checked duplicates are
  // deleted, which must remove exactly one record.
  if (action == QLatin1String("acSaveRemoved")) {
    window_->table()->setCurrentIndex(index(0, 1));
    window_->sbAddColClick();
    window_->acDelDupsExecute();
    QCOMPARE(window_->document().Removed().Count(), 1u);
  }

  int shownType = -1;
  BoxSeen question;
  // The saveAs step chooses the type at index chosen and reports the type preselected on arrival
  // in shownType. The button press is scripted only for rows that expect a question.
  std::vector<DialogScript::Step> steps = {saveAs(out, chosen, &shownType)};
  if (answer != 0) steps.push_back(press(QMessageBox::StandardButton(answer), &question));
  DialogScript script(std::move(steps));
  child<QAction>(action.toLatin1().constData())->trigger();
  QVERIFY2(script.finish(), qPrintable(script.report()));
  QCOMPARE(shownType, preselected);
  // The question gives the number of values that cannot be encoded and names one example.
  if (answer != 0)
    QCOMPARE(question.text, QStringLiteral("1 hodnota obsahuje znaky, které v kódování "
                                           "Windows-1250 nelze uložit, například „%1“. "
                                           "Uložit raději v UTF-8?")
                                .arg(example));
  QFile result(out);
  // An empty expected result means the save was cancelled and no output file may exist.
  if (saved.isEmpty()) {
    QVERIFY(!result.exists());
    return;
  }
  QVERIFY(result.open(QIODevice::ReadOnly));
  QCOMPARE(result.readAll(), saved);
}

// QTEST_MAIN supplies main, creating the application object and running every test slot of the
// class.
QTEST_MAIN(TestFrmZdvojky)
#include "tst_frmzdvojky.moc"

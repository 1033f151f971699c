#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "app/FindBar.h"
#include "app/GridCommands.h"
#include "app/Help.h"
#include "app/KeyColumnStrip.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"
#include "app/Text.h"
#include "core/Command.h"
#include "core/DocumentText.h"
#include "core/ErrorTexts.h"
#include "platform/locale.h"
#include "platform/plural.h"
#include "text/TextTable.h"

namespace zd {

namespace {

const QString kDupColsHint = QStringLiteral(
    "Sloupec přidáte tlačítkem Přidat (anebo dvojklikem v tabulce).\n"
    "Sloupec odeberete kliknutím na jeho název v seznamu.");

// The layout was drawn for an 8-point font whose lines are 13 pixels high; with the
// desktop's font every fixed size grows in proportion, so captions are never cut off.
constexpr double kDesignLineHeight = 13.0;

QIcon actionIcon(const char* themeName, const char* bundledName) {
  QIcon bundled;
  for (int size : {16, 24, 32})
    bundled.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(bundledName)).arg(size),
                    QSize(size, size));
  return QIcon::fromTheme(QLatin1String(themeName), bundled);
}

// A file dialog filter whose shown text is `shown` and whose patterns are `patterns`. Qt
// takes the patterns from the last parentheses of a filter and, with the details hidden,
// shows the text before them, so the text keeps its own parentheses as written.
QString filter(const QString& shown, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& ext : extensions) {
    if (ext == QLatin1String("*")) {
      patterns << QStringLiteral("*");
      continue;
    }
    // Linux file names are case-sensitive; DATA.CSV opens like data.csv.
    patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
  }
  return shown + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QStringList openFilters() {
  return {
      filter(QStringLiteral("Tabulky (*.csv, *.txt, *.dbf, *.xls, *.xlsx, *.xlsm, *.ods)"),
             {QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("dbf"),
              QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("xlsm"),
              QStringLiteral("ods")}),
      filter(QStringLiteral("Textové soubory s oddělovačem (*.csv)"), {QStringLiteral("csv")}),
      filter(QStringLiteral("Textové soubory (*.txt)"), {QStringLiteral("txt")}),
      filter(QStringLiteral("DBase (*.dbf)"), {QStringLiteral("dbf")}),
      filter(QStringLiteral("Soubory Microsoft Excel (*.xls)"), {QStringLiteral("xls")}),
      filter(QStringLiteral("Sešity Microsoft Excel 2007 a novější (*.xlsx, *.xlsm)"),
             {QStringLiteral("xlsx"), QStringLiteral("xlsm")}),
      filter(QStringLiteral("Tabulky OpenDocument (*.ods)"), {QStringLiteral("ods")}),
      // "*.*" means every file on Windows; here that is "*".
      filter(QStringLiteral("Všechny soubory (*.*)"), {QStringLiteral("*")}),
  };
}

// The save dialog's two file types, UTF-8 first; the second names the ANSI code page.
QStringList saveEncodingFilters() {
  return {
      filter(QStringLiteral("CSV v UTF-8 (*.csv)"), {QStringLiteral("csv")}),
      filter(QStringLiteral("CSV v kódování ") + toQString(TDupDocument::AnsiEncodingName()) +
                 QStringLiteral(" (*.csv)"),
             {QStringLiteral("csv")}),
  };
}

// The save dialog's types after the two of CSV, in the order of the dialog, and their
// extensions; the DBF ones only for a DBF source.
struct SaveType {
  const char* text;
  TSaveFormat format;
  const char* extension;
};
constexpr SaveType kSaveTypes[] = {
    {"Sešit Excelu (*.xlsx)", TSaveFormat::kXlsx, "xlsx"},
    {"Tabulka OpenDocument (*.ods)", TSaveFormat::kOds, "ods"},
    {"Tabulka DBF (*.dbf)", TSaveFormat::kDbf, "dbf"},
    {"Tabulka DBF, odstraněné jen označit (*.dbf)", TSaveFormat::kDbfFlagged, "dbf"},
};

QStringList saveFilters(bool dbf) {
  QStringList types = saveEncodingFilters();
  for (const SaveType& type : kSaveTypes) {
    if (IsDbfFormat(type.format) && !dbf) continue;
    types << filter(QString::fromUtf8(type.text), {QString::fromLatin1(type.extension)});
  }
  return types;
}

// The recent files menu keeps this many.
constexpr int kRecentFiles = 8;
// Widths remembered for at most this many column names.
constexpr int kRememberedWidths = 500;

const QString kRecentFilesKey = QStringLiteral("recentFiles");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kColumnWidthsKey = QStringLiteral("window/columnWidths");

// The first local file of a drag, or nothing.
QString firstLocalFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return QDir::toNativeSeparators(url.toLocalFile());
  }
  return {};
}

// A paragraph a library wrote ("Not a zip archive"): plain ASCII, no path, and words of
// English that Czech does not use. A Czech text without accents ("Disk odpojen") stays.
bool IsTechnical(const QString& paragraph) {
  for (const QChar c : paragraph)
    if (c.unicode() >= 0x80 || c == QLatin1Char('/') || c == QLatin1Char('\\')) return false;
  static const QStringList kEnglish = {
      QStringLiteral("not"),    QStringLiteral("the"),     QStringLiteral("is"),
      QStringLiteral("of"),     QStringLiteral("invalid"), QStringLiteral("error"),
      QStringLiteral("failed"), QStringLiteral("cannot"),  QStringLiteral("unexpected"),
      QStringLiteral("no"),     QStringLiteral("such"),    QStringLiteral("denied"),
      QStringLiteral("file"),   QStringLiteral("archive"), QStringLiteral("read")};
  const QStringList words =
      paragraph.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
  return std::any_of(words.begin(), words.end(),
                     [](const QString& word) { return kEnglish.contains(word); });
}

// Moves such paragraphs after the first out of `message` into `details`, for the box's
// "Podrobnosti", so that the main text stays Czech.
void SplitTechnicalDetails(QString& message, QString& details) {
  const QString gap = QStringLiteral("\n\n");
  QStringList kept, technical;
  const QStringList paragraphs = message.split(gap);
  for (qsizetype i = 0; i < paragraphs.size(); ++i)
    (i > 0 && IsTechnical(paragraphs[i]) ? technical : kept) << paragraphs[i];
  if (technical.isEmpty()) return;
  message = kept.join(gap);
  details = technical.join(gap);
}

QFrame* bevel(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// A question with two answers, titled with the application title; true for the first.
bool askYesNo(QWidget* parent, const char* name, const QString& text, const QString& yes,
              const QString& no, bool yesIsDefault) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf16(kAppTitle), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QLatin1String(name));
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Yes)->setText(yes);
  box.button(QMessageBox::No)->setText(no);
  box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

TfrmZdvojky::TfrmZdvojky(const QString& startFile, QWidget* parent)
    : QMainWindow(parent), doc_(*this) {
  if (!startFile.isEmpty()) startFile_ = QFileInfo(startFile).absoluteFilePath();
  setObjectName(QStringLiteral("frmZdvojky"));
  setWindowTitle(QString::fromUtf16(kAppTitle));
  scale_ = std::max(1.0, fontMetrics().height() / kDesignLineHeight);

  createActions();
  createMenu();

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bevel(central));
  column->addWidget(createCommandBar());
  column->addWidget(bevel(central));
  column->addWidget(createOptionsPanel());
  column->addWidget(bevel(central));
  column->addWidget(createPathBar());

  vstTable_ = new RecordView(central);
  vstTable_->setObjectName(QStringLiteral("vstTable"));
  column->addWidget(vstTable_, 1);
  setCentralWidget(central);
  createStatusBar();

  model_ = new RecordModel(doc_, this);
  vstTable_->setModel(model_);
  connect(vstTable_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfrmZdvojky::vstTableCurrentChanged);
  connect(vstTable_, &QAbstractItemView::doubleClicked, this, &TfrmZdvojky::sbAddColClick);
  // A check mark set by hand changes the count of records to delete.
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
    if (!busy_) syncStatus();
  });
  connect(vstTable_, &RecordView::ctrlEnterPressed, this, &TfrmZdvojky::vstTableToggleOneDup);
  connect(vstTable_, &RecordView::spacePressed, this, &TfrmZdvojky::vstTableToggleChecked);
  connect(vstTable_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) {
            if (!applyingWidths_ && section > 0) rememberColumnWidth(section, size);
          });
  grid_ = new GridCommands(vstTable_, model_, this);
  column->addWidget(grid_->findBar());
  miEdit_->addSeparator();
  miEdit_->addActions({grid_->findAction(), grid_->findNextAction(), grid_->findPreviousAction()});
  connect(grid_, &GridCommands::oneRecordViewToggled, this, &TfrmZdvojky::vstTableToggleOneDup);
  connect(grid_, &GridCommands::sortRequested, this, &TfrmZdvojky::sortByColumn);

  setTabOrders();
  setAcceptDrops(true);
  // The option edits would take a dropped file's name as text; the window opens it.
  for (QLineEdit* edit :
       {cbSep_->lineEdit(), cbQuote_->lineEdit(), edSheet_->findChild<QLineEdit*>()})
    if (edit) edit->setAcceptDrops(false);
  restoreSettings();
  refreshFromDocument();
}

TfrmZdvojky::~TfrmZdvojky() {
  // The grid and its model read the document, which is gone before the base class
  // deletes its children.
  delete vstTable_;
  delete model_;
}

int TfrmZdvojky::px(int designPixels) const { return int(std::lround(designPixels * scale_)); }

// ---- Building the window ----

void TfrmZdvojky::createActions() {
  auto make = [this](const char* name, const QString& caption, const QString& hint,
                     const QIcon& icon, const QKeySequence& shortcut) {
    auto* action = new QAction(icon, caption, this);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    return action;
  };
  // Commands that open a dialog end with "…".
  acOpen_ = make("acOpen", QStringLiteral("Otevřít…"), QStringLiteral("Otevřít soubor"),
                 actionIcon("document-open", "open"), QKeySequence(Qt::CTRL | Qt::Key_O));
  acExit_ = make("acExit", QStringLiteral("Konec"), QString(),
                 actionIcon("application-exit", "exit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
  acDup_ = make("acDup", QStringLiteral("Zdvojky"), QStringLiteral("Zobrazit duplicitní záznamy"),
                actionIcon("edit-copy", "duplicates"), QKeySequence(Qt::CTRL | Qt::Key_D));
  acSave_ = make("acSave", QStringLiteral("Uložit"), QString(), actionIcon("document-save", "save"),
                 QKeySequence(Qt::CTRL | Qt::Key_S));
  acDelDups_ = make("acDelDups", QStringLiteral("Odstranit"),
                    QStringLiteral("Odstranit označené záznamy, které jsou zobrazeny v seznamu"),
                    QIcon(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  acSaveAs_ = make("acSaveAs", QStringLiteral("Uložit jako…"),
                   QStringLiteral("Uložit tabulku do jiného souboru"), QIcon(),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  acClose_ = make("acClose", QStringLiteral("Zavřít"), QStringLiteral("Zavřít soubor"), QIcon(),
                  QKeySequence(Qt::CTRL | Qt::Key_W));
  acSaveRemoved_ = make("acSaveRemoved", QStringLiteral("Uložit odstraněné…"),
                        QStringLiteral("Uložit záznamy odstraněné od otevření souboru"), QIcon(),
                        QKeySequence());
  acGroupOrder_ =
      make("acGroupOrder", QStringLiteral("Řadit podle skupin"),
           QStringLiteral("Zobrazit záznamy skupinu po skupině"), QIcon(), QKeySequence());
  acNextGroup_ = make("acNextGroup", QStringLiteral("Další skupina"),
                      QStringLiteral("Přejít na první záznam další skupiny"), QIcon(),
                      QKeySequence(Qt::CTRL | Qt::Key_Down));
  acPrevGroup_ = make("acPrevGroup", QStringLiteral("Předchozí skupina"),
                      QStringLiteral("Přejít na první záznam předchozí skupiny"), QIcon(),
                      QKeySequence(Qt::CTRL | Qt::Key_Up));
  acKeepThis_ = make("acKeepThis", QStringLiteral("Ponechat tento záznam"),
                     QStringLiteral("Zrušit označení tohoto záznamu a označit ostatní ve skupině"),
                     QIcon(), QKeySequence(Qt::CTRL | Qt::Key_K));
  acNotDups_ = make("acNotDups", QStringLiteral("Toto nejsou zdvojky"),
                    QStringLiteral("Zrušit označení celé skupiny"), QIcon(), QKeySequence());
  // The grid takes Ctrl+arrows for itself unless the shortcuts are the window's.
  for (QAction* a : {acNextGroup_, acPrevGroup_, acKeepThis_, acNotDups_})
    a->setShortcutContext(Qt::WindowShortcut);
  acUndo_ = make("acUndo", QStringLiteral("Zpět"), QString(), QIcon(), QKeySequence::Undo);
  acRedo_ = make("acRedo", QStringLiteral("Znovu"), QString(), QIcon(),
                 QKeySequence(Qt::CTRL | Qt::Key_Y));
  acRedo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  acUndo_->setEnabled(false);
  acRedo_->setEnabled(false);
  acDup_->setCheckable(true);
  acDup_->setEnabled(false);
  acGroupOrder_->setCheckable(true);
  acSaveRemoved_->setEnabled(false);

  connect(acOpen_, &QAction::triggered, this, &TfrmZdvojky::acOpenExecute);
  connect(acSave_, &QAction::triggered, this, &TfrmZdvojky::acSaveExecute);
  connect(acDup_, &QAction::triggered, this, &TfrmZdvojky::acDupExecute);
  connect(acDelDups_, &QAction::triggered, this, &TfrmZdvojky::acDelDupsExecute);
  connect(acExit_, &QAction::triggered, this, &TfrmZdvojky::acExitExecute);
  connect(acSaveAs_, &QAction::triggered, this, &TfrmZdvojky::acSaveAsExecute);
  connect(acClose_, &QAction::triggered, this, &TfrmZdvojky::acCloseExecute);
  connect(acSaveRemoved_, &QAction::triggered, this, &TfrmZdvojky::acSaveRemovedExecute);
  connect(acGroupOrder_, &QAction::toggled, this, &TfrmZdvojky::acGroupOrderExecute);
  connect(acUndo_, &QAction::triggered, this, &TfrmZdvojky::acUndoExecute);
  connect(acNextGroup_, &QAction::triggered, this, &TfrmZdvojky::acNextGroupExecute);
  connect(acPrevGroup_, &QAction::triggered, this, &TfrmZdvojky::acPrevGroupExecute);
  connect(acKeepThis_, &QAction::triggered, this, &TfrmZdvojky::acKeepThisExecute);
  connect(acNotDups_, &QAction::triggered, this, &TfrmZdvojky::acNotDupsExecute);
  connect(acRedo_, &QAction::triggered, this, &TfrmZdvojky::acRedoExecute);
}

void TfrmZdvojky::createMenu() {
  QMenuBar* mmMain = menuBar();
  mmMain->setObjectName(QStringLiteral("mmMain"));
  miFile_ = mmMain->addMenu(QStringLiteral("&Soubor"));
  miFile_->setObjectName(QStringLiteral("miFile"));
  miFile_->addAction(acOpen_);
  miRecent_ = miFile_->addMenu(QStringLiteral("&Poslední soubory"));
  miRecent_->setObjectName(QStringLiteral("miRecent"));
  miRecent_->menuAction()->setObjectName(QStringLiteral("miRecentAction"));
  miFile_->addAction(acSave_);
  miFile_->addAction(acSaveAs_);
  miFile_->addAction(acSaveRemoved_);
  miFile_->addAction(acClose_);
  miFile_->addSeparator();
  miFile_->addAction(acExit_);
  miEdit_ = mmMain->addMenu(QStringLiteral("Ú&pravy"));
  miEdit_->setObjectName(QStringLiteral("miEdit"));
  miEdit_->addAction(acUndo_);
  miEdit_->addAction(acRedo_);
  miView_ = mmMain->addMenu(QStringLiteral("&Zobrazit"));
  miView_->setObjectName(QStringLiteral("miView"));
  miView_->addAction(acGroupOrder_);
  miView_->addAction(acNextGroup_);
  miView_->addAction(acPrevGroup_);
  miEdit_->addSeparator();
  miEdit_->addAction(acKeepThis_);
  miEdit_->addAction(acNotDups_);
  miTools_ = mmMain->addMenu(QStringLiteral("&Nástroje"));
  miTools_->setObjectName(QStringLiteral("miTools"));
  miTools_->addAction(acDup_);
  miTools_->addAction(acDelDups_);
  addHelpMenu(mmMain, this);
}

QWidget* TfrmZdvojky::createCommandBar() {
  pTop_ = new QFrame(this);
  pTop_->setObjectName(QStringLiteral("pTop"));
  pTop_->setFixedHeight(px(43));
  auto* row = new QHBoxLayout(pTop_);
  row->setContentsMargins(px(4), 0, px(8), 0);
  row->setSpacing(px(3));

  auto button = [this, row](const char* name, QAction* action) {
    auto* b = new QToolButton(pTop_);
    b->setObjectName(QLatin1String(name));
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(px(85), px(29));
    b->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(b);
    return b;
  };
  agbOpen_ = button("agbOpen", acOpen_);
  agbSave_ = button("agbSave", acSave_);
  agbDup_ = button("agbDup", acDup_);
  agbExit_ = button("agbExit", acExit_);
  // Only the buttons whose action has a hint show one.
  agbSave_->installEventFilter(this);
  agbExit_->installEventFilter(this);
  row->addStretch(1);

  cbOneDup_ = new QCheckBox(QStringLiteral("Zobrazit jen zdvojky vybraného záznamu"), pTop_);
  cbOneDup_->setObjectName(QStringLiteral("cbOneDup"));
  cbOneDup_->setToolTip(QStringLiteral(
      "Můžete použít také zkratku Ctrl+Enter nebo místní nabídku (pravé tlačítko myši) nad "
      "zvoleným záznamem"));
  row->addWidget(cbOneDup_);
  // Every change, by the user or by the program, is handled like a click.
  connect(cbOneDup_, &QCheckBox::toggled, this, &TfrmZdvojky::cbOneDupClick);
  return pTop_;
}

QWidget* TfrmZdvojky::createOptionsPanel() {
  pOptions_ = new QFrame(this);
  pOptions_->setObjectName(QStringLiteral("pOptions"));
  pOptions_->setFixedHeight(px(104));
  auto* grid = new QGridLayout(pOptions_);
  grid->setContentsMargins(px(8), px(4), px(8), px(4));
  grid->setHorizontalSpacing(px(8));
  grid->setVerticalSpacing(px(2));
  // Captions over the reading options and the key columns, then two lines of check boxes.
  addReadingOptions(grid);
  addKeyColumnOptions(grid);
  addCheckBoxes(grid);
  addMatchingOptions(grid);
  bindOptions();
  return pOptions_;
}

QLabel* TfrmZdvojky::optionLabel(const QString& text) {
  auto* l = new QLabel(text, pOptions_);
  l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  return l;
}

QCheckBox* TfrmZdvojky::optionCheck(const char* name, const QString& caption, bool checked) {
  auto* c = new QCheckBox(caption, pOptions_);
  c->setObjectName(QLatin1String(name));
  c->setChecked(checked);
  return c;
}

void TfrmZdvojky::addReadingOptions(QGridLayout* grid) {
  auto combo = [this](const char* name, const QStringList& items, int width) {
    auto* c = new QComboBox(pOptions_);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(0);
    c->setFixedWidth(px(width));
    return c;
  };
  // Wider than the quote box: room for the TAB item's name.
  cbSep_ = combo("cbSep",
                 {QStringLiteral(";"), QStringLiteral(","),
                  toQString(std::u16string(kTabSeparatorName)), QStringLiteral("|")},
                 80);
  lbQuote_ = optionLabel(QStringLiteral("Uvození:"));
  lbQuote_->setObjectName(QStringLiteral("lbQuote"));
  cbQuote_ = combo("cbQuote", {QStringLiteral("\""), QStringLiteral("'")}, 58);
  edSheet_ = new QSpinBox(pOptions_);
  edSheet_->setObjectName(QStringLiteral("edSheet"));
  edSheet_->setRange(0, 100);
  edSheet_->setValue(1);
  edSheet_->setFixedWidth(px(58));

  grid->addWidget(optionLabel(QStringLiteral("Oddělovač:")), 0, 0);
  grid->addWidget(lbQuote_, 0, 1);
  grid->addWidget(optionLabel(QStringLiteral("List:")), 0, 2);
  grid->addWidget(cbSep_, 1, 0);
  grid->addWidget(cbQuote_, 1, 1);
  grid->addWidget(edSheet_, 1, 2);
}

void TfrmZdvojky::addKeyColumnOptions(QGridLayout* grid) {
  pDups_ =
      new KeyColumnStrip(QSize(px(96), px(19)), QSize(px(12), px(19)), kDupColsHint, pOptions_);
  pDups_->setFixedHeight(cbSep_->sizeHint().height());
  sbAddCol_ = new QPushButton(QStringLiteral("Přidat"), pOptions_);
  sbAddCol_->setObjectName(QStringLiteral("sbAddCol"));
  sbAddCol_->setAutoDefault(false);

  grid->addWidget(optionLabel(QStringLiteral("Zdvojky podle sloupců:")), 0, 3);
  grid->addWidget(pDups_, 1, 3);
  grid->addWidget(sbAddCol_, 1, 4);
  grid->setColumnStretch(3, 1);
}

void TfrmZdvojky::addCheckBoxes(QGridLayout* grid) {
  cbHasHeader_ = optionCheck("cbHasHeader", QStringLiteral("Názvy sloupců v prvním řádku"), true);
  cbUTF8_ = optionCheck("cbUTF8", QStringLiteral("UTF-8"), false);
  cbIgnoreCase_ = optionCheck("cbIgnoreCase", QStringLiteral("Ignorovat velikost písmen"), true);
  cbIgnoreCase_->setToolTip(QStringLiteral("Ignorovat velikost písmen při zjišťování duplicit"));
  cbIgnoreEmpty_ =
      optionCheck("cbIgnoreEmpty", QStringLiteral("Ignorovat záznamy s prázdnými sloupci"), false);

  auto* checks = new QHBoxLayout();
  checks->setSpacing(px(16));
  for (QCheckBox* box : {cbHasHeader_, cbUTF8_, cbIgnoreCase_, cbIgnoreEmpty_})
    checks->addWidget(box);
  checks->addStretch(1);
  grid->addLayout(checks, 2, 0, 1, 5);
  grid->setRowMinimumHeight(2, cbHasHeader_->sizeHint().height() + px(4));
}

void TfrmZdvojky::addMatchingOptions(QGridLayout* grid) {
  cbIgnoreAccents_ = optionCheck("cbIgnoreAccents", QStringLiteral("Ignorovat diakritiku"), false);
  cbIgnoreAccents_->setToolTip(QStringLiteral("Porovnávat bez háčků a čárek: Novák = Novak"));
  cbIgnoreSpacing_ =
      optionCheck("cbIgnoreSpacing", QStringLiteral("Ignorovat mezery a interpunkci"), false);
  cbIgnoreSpacing_->setToolTip(
      QStringLiteral("Porovnávat bez mezer a interpunkce: Praha 1 = Praha1"));
  cbAnyWordOrder_ = optionCheck("cbAnyWordOrder", QStringLiteral("Na pořadí slov nezáleží"), false);
  cbAnyWordOrder_->setToolTip(
      QStringLiteral("Porovnávat slova v libovolném pořadí: Jana Nováková = Nováková Jana"));
  cbTypos_ = optionCheck("cbTypos", QStringLiteral("Tolerovat překlepy"), false);
  cbTypos_->setToolTip(QStringLiteral(
      "Za zdvojky považovat i hodnoty lišící se překlepem: Novák = Nowák, Masarykva = "
      "Masarykova (čísla se musí shodovat)"));
  lbKeep_ = new QLabel(QStringLiteral("Ponechat:"), pOptions_);
  lbKeep_->setObjectName(QStringLiteral("lbKeep"));
  cbKeep_ = new QComboBox(pOptions_);
  cbKeep_->setObjectName(QStringLiteral("cbKeep"));
  // In the order of TKeep.
  cbKeep_->addItems(
      {QStringLiteral("první"), QStringLiteral("poslední"), QStringLiteral("nejúplnější")});
  cbKeep_->setToolTip(QStringLiteral(
      "Který ze stejně zapsaných záznamů skupiny zůstane neoznačený (nejúplnější: s nejvíce "
      "vyplněnými hodnotami)"));
  lbKeep_->setBuddy(cbKeep_);

  // Under the two options above, whose kind they are.
  auto* matching = new QHBoxLayout();
  matching->setSpacing(px(16));
  for (QCheckBox* box : {cbIgnoreAccents_, cbIgnoreSpacing_, cbAnyWordOrder_, cbTypos_})
    matching->addWidget(box);
  matching->addStretch(1);
  grid->addLayout(matching, 3, 0, 1, 5);
  // A row of its own: beside four matching options it would widen the window past 800
  // pixels.
  auto* keep = new QHBoxLayout();
  keep->setSpacing(px(4));
  keep->addWidget(lbKeep_);
  keep->addWidget(cbKeep_);
  keep->addStretch(1);
  grid->addLayout(keep, 4, 0, 1, 5);
}

void TfrmZdvojky::bindOptions() {
  // cbSepChange serves every option that decides how the file is read: the separator and
  // quote texts (each keystroke), the sheet number and the UTF-8 box. Each of them reads
  // the file again, so they share the one handler, named after the first of them.
  for (QComboBox* box : {cbSep_, cbQuote_})
    connect(box, &QComboBox::editTextChanged, this, &TfrmZdvojky::cbSepChange);
  connect(edSheet_, &QSpinBox::valueChanged, this, &TfrmZdvojky::cbSepChange);
  connect(cbUTF8_, &QCheckBox::toggled, this, &TfrmZdvojky::cbSepChange);
  // The header option rebuilds the records from the table in memory.
  connect(cbHasHeader_, &QCheckBox::toggled, this, &TfrmZdvojky::cbHasHeaderClick);
  // cbIgnoreCaseClick serves every option that decides which keys are equal: letter case,
  // empty values and the three matching options. Each of them runs detection again, so
  // they share the one handler, named after the first of them.
  for (QCheckBox* box : {cbIgnoreCase_, cbIgnoreEmpty_, cbIgnoreAccents_, cbIgnoreSpacing_,
                         cbAnyWordOrder_, cbTypos_})
    connect(box, &QCheckBox::toggled, this, &TfrmZdvojky::cbIgnoreCaseClick);
  connect(cbKeep_, &QComboBox::currentIndexChanged, this, &TfrmZdvojky::cbKeepChange);
  connect(pDups_, &KeyColumnStrip::removeRequested, this, &TfrmZdvojky::btnDupColsButtonClicked);
  connect(sbAddCol_, &QPushButton::clicked, this, &TfrmZdvojky::sbAddColClick);
}

QWidget* TfrmZdvojky::createPathBar() {
  pPath_ = new QFrame(this);
  pPath_->setObjectName(QStringLiteral("pPath"));
  pPath_->setFixedHeight(px(28));
  auto* row = new QHBoxLayout(pPath_);
  row->setContentsMargins(px(8), 0, px(8), 0);
  row->setSpacing(px(6));
  lbPathCaption_ = new QLabel(QStringLiteral("Umístění:"), pPath_);
  row->addWidget(lbPathCaption_);
  lbFilePath_ = new QLabel(pPath_);
  lbFilePath_->setObjectName(QStringLiteral("lbFilePath"));
  // A long path must not widen the window; it is cut at the right edge instead.
  lbFilePath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbFilePath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = lbFilePath_->font();
  bold.setBold(true);
  lbFilePath_->setFont(bold);
  row->addWidget(lbFilePath_, 1);
  // A view option beside the grid it orders; the menu Zobrazit carries it too.
  cbGroupOrder_ = new QCheckBox(QStringLiteral("Řadit podle skupin"), pPath_);
  cbGroupOrder_->setObjectName(QStringLiteral("cbGroupOrder"));
  cbGroupOrder_->setToolTip(acGroupOrder_->statusTip());
  connect(cbGroupOrder_, &QCheckBox::toggled, acGroupOrder_, &QAction::setChecked);
  row->addWidget(cbGroupOrder_);
  return pPath_;
}

void TfrmZdvojky::createStatusBar() {
  QStatusBar* sbStatus = statusBar();
  sbStatus->setObjectName(QStringLiteral("sbStatus"));
  // The record count, the groups, the duplicates, the records to delete and, taking the
  // rest of the bar, the progress of a long operation or what the last one did.
  const struct {
    const char* name;
    int width;
  } panels[kStatusPanels] = {{"sbStatusPanel0", 128},
                             {"sbStatusGroups", 80},
                             {"sbStatusPanel1", 112},
                             {"sbStatusToDelete", 104},
                             {"sbStatusPanel2", 50}};
  for (int i = 0; i < kStatusPanels; ++i) {
    auto* panel = new QLabel(sbStatus);
    panel->setObjectName(QLatin1String(panels[i].name));
    panel->setMinimumWidth(px(panels[i].width));
    panel->setContentsMargins(px(3), 0, px(3), 0);
    sbStatus->addWidget(panel, i == kStatusPanels - 1 ? 1 : 0);
    sbPanels_[i] = panel;
  }
  sbGroupPanel_ = new QLabel(sbStatus);
  sbGroupPanel_->setObjectName(QStringLiteral("sbStatusOneGroup"));
  sbGroupPanel_->setContentsMargins(px(3), 0, px(3), 0);
  sbGroupPanel_->hide();
  sbStatus->insertWidget(kStatusPanels - 1, sbGroupPanel_);
}

void TfrmZdvojky::setTabOrders() {
  std::vector<QWidget*> order = {agbOpen_, agbSave_, agbDup_,  agbExit_, cbOneDup_,
                                 cbQuote_, cbSep_,   edSheet_, sbAddCol_};
  for (QToolButton* b : pDups_->buttons()) order.push_back(b);
  for (QWidget* w :
       {static_cast<QWidget*>(cbHasHeader_), static_cast<QWidget*>(cbUTF8_),
        static_cast<QWidget*>(cbIgnoreCase_), static_cast<QWidget*>(cbIgnoreEmpty_),
        static_cast<QWidget*>(cbIgnoreAccents_), static_cast<QWidget*>(cbIgnoreSpacing_),
        static_cast<QWidget*>(cbAnyWordOrder_), static_cast<QWidget*>(cbTypos_),
        static_cast<QWidget*>(cbKeep_), static_cast<QWidget*>(cbGroupOrder_),
        static_cast<QWidget*>(vstTable_)})
    order.push_back(w);
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// ---- Running the document's operations ----

void TfrmZdvojky::run(const std::function<void()>& operation) {
  // Pending events are let through during an operation with user input held back, so
  // nothing the user does can start a second one; this also holds for anything else
  // that arrives meanwhile.
  if (busy_) return;
  busy_ = true;
  const int waitDepth = waitDepth_;
  const int updateDepth = updateDepth_;
  pushOptions();
  // What the previous command did is shown until the next one starts.
  doc_.ClearResultText();
  // The document keeps itself consistent; what an interrupted operation can leave behind
  // in the window is the wait cursor and a suspended grid, undone below. The user learns
  // that the command did not finish, and why.
  const platform::TResult done = RunCommand(operation);
  while (updateDepth_ > updateDepth) EndUpdate();
  while (waitDepth_ > waitDepth) SetWaitCursor(false);
  busy_ = false;
  syncWidgets();
  if (!done) ShowMessage(CommandFailedMessage(done.Failure()));
}

void TfrmZdvojky::pushOptions() {
  doc_.Separator = toU16(cbSep_->currentText());
  doc_.Quote = toU16(cbQuote_->currentText());
  doc_.Utf8 = cbUTF8_->isChecked();
  doc_.Sheet = edSheet_->value();
  doc_.Detection = detectionOptions();
  // The header option is handed over only with its own command, which rebuilds the
  // records: the record-to-row mapping must never change under the records.
}

TDetectionOptions TfrmZdvojky::detectionOptions() const {
  // The key columns are the document's: they change only by its commands.
  TDetectionOptions options = doc_.Detection;
  options.IgnoreCase = cbIgnoreCase_->isChecked();
  options.IgnoreEmpty = cbIgnoreEmpty_->isChecked();
  options.IgnoreAccents = cbIgnoreAccents_->isChecked();
  options.IgnoreSpacing = cbIgnoreSpacing_->isChecked();
  options.AnyWordOrder = cbAnyWordOrder_->isChecked();
  options.Typos = cbTypos_->isChecked();
  options.Keep = static_cast<TKeep>(std::max(0, cbKeep_->currentIndex()));
  return options;
}

void TfrmZdvojky::pullDetectionOptions() {
  const TDetectionOptions& options = doc_.Detection;
  for (auto [box, on] :
       {std::pair{cbIgnoreCase_, options.IgnoreCase},
        std::pair{cbIgnoreEmpty_, options.IgnoreEmpty},
        std::pair{cbIgnoreAccents_, options.IgnoreAccents},
        std::pair{cbIgnoreSpacing_, options.IgnoreSpacing},
        std::pair{cbAnyWordOrder_, options.AnyWordOrder}, std::pair{cbTypos_, options.Typos}}) {
    const QSignalBlocker blocker(box);
    box->setChecked(on);
  }
  const QSignalBlocker blocker(cbKeep_);
  cbKeep_->setCurrentIndex(static_cast<int>(options.Keep));
  // Undoing a change that read the file again brings back how it was read.
  showSeparator();
  const QSignalBlocker quote(cbQuote_), utf8(cbUTF8_), sheet(edSheet_);
  if (cbQuote_->currentText() != toQString(doc_.Quote))
    cbQuote_->setEditText(toQString(doc_.Quote));
  cbUTF8_->setChecked(doc_.Utf8);
  edSheet_->setValue(doc_.Sheet);
}

void TfrmZdvojky::FormShow() {
  if (startFile_.isEmpty()) return;
  if (busy_) {
    QMetaObject::invokeMethod(this, &TfrmZdvojky::FormShow, Qt::QueuedConnection);
    return;
  }
  openFile(std::exchange(startFile_, QString()));
}

void TfrmZdvojky::acOpenExecute() {
  if (busy_) return;
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("odFile"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(openFilters());
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  const QFileInfo current(toQString(doc_.PathText()));
  if (current.exists()) dialog.setDirectory(current.absolutePath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
  if (maybeSaveBeforeOpening(path)) openFile(path);
}

void TfrmZdvojky::openFile(const QString& path) {
  bool opened = false;
  run([&] { opened = doc_.OpenFile(toU16(path), true); });
  showSeparator();
  if (!opened) return;
  overwriteConfirmed_ = false;
  addRecentFile(path);
}

bool TfrmZdvojky::maybeSaveBeforeOpening(const QString& path) {
  // A file that is not there replaces nothing: the document says so without the question.
  return !QFileInfo(path).isFile() || maybeSaveChanges();
}

void TfrmZdvojky::showSeparator() {
  // Opening may have found another separator in the file: the box shows it without
  // reading the file once more.
  const QString text = toQString(doc_.Separator);
  if (cbSep_->currentText() == text) return;
  const QSignalBlocker blocker(cbSep_);
  const int item = cbSep_->findText(text);
  if (item >= 0) {
    cbSep_->setCurrentIndex(item);
  } else {
    cbSep_->setEditText(text);
  }
}

void TfrmZdvojky::acSaveExecute() {
  if (busy_) return;
  save();
}

void TfrmZdvojky::acSaveAsExecute() {
  if (busy_) return;
  saveWithDialog();
}

void TfrmZdvojky::acCloseExecute() {
  if (busy_ || !maybeSaveChanges()) return;
  run([&] { doc_.CloseFile(); });
  overwriteConfirmed_ = false;
}

bool TfrmZdvojky::save() {
  if (busy_ || !doc_.SaveEnabled()) return false;
  // A .dbf or a workbook is not written back: saving asks where the text goes.
  if (!doc_.TextFormat()) return saveWithDialog();
  TTextFileFormat format = *doc_.TextFormat();
  const QString path = toQString(doc_.PathText());
  if (!overwriteConfirmed_) {
    // Undo cannot bring the file's old content back: asked once per document.
    if (!askYesNo(this, "overwriteQuestion",
                  QStringLiteral("Soubor %1 bude přepsán upraveným obsahem. Pokračovat?")
                      .arg(QFileInfo(path).fileName()),
                  QStringLiteral("Ano"), QStringLiteral("Ne"), true))
      return false;
    overwriteConfirmed_ = true;
  }
  if (format.Encoding == TTextEncoding::kAnsi) {
    // A value from elsewhere may hold what the code page lacks.
    const std::optional<TSaveEncoding> encoding =
        confirmSaveEncoding(TSaveEncoding::kAnsi, [this] { return doc_.AnsiLoss(); });
    if (!encoding) return false;
    if (*encoding == TSaveEncoding::kUtf8) {
      format.Encoding = TTextEncoding::kUtf8;
      format.ByteOrderMark = true;
    }
  }
  return saveTo(path, format);
}

bool TfrmZdvojky::saveWithDialog() {
  if (busy_ || !doc_.SaveEnabled()) return false;
  // A workbook or DBF source is never the target: its other sheets, formatting or
  // indexes would be lost.
  const TSaveFormat format = doc_.SourceSaveFormat();
  const QString suggested = toQString(format == TSaveFormat::kCsv ? doc_.SuggestedSaveName()
                                                                  : doc_.SuggestedSaveAsName());
  const std::optional<SaveChoice> choice =
      askSaveFile("sdFile", QString(), suggested, format, doc_.PreferredSaveEncoding(),
                  [this] { return doc_.AnsiLoss(); });
  if (!choice) return false;
  if (choice->format == TSaveFormat::kCsv) {
    if (!saveTo(choice->fileName, doc_.SaveFormat(choice->encoding))) return false;
  } else {
    std::u16string note;
    if (!saveChosen(*choice, false, &note)) return false;
    doc_.SavedAs(toU16(choice->fileName), note);
  }
  // The file the document now is was written from it: saving over it needs no question.
  overwriteConfirmed_ = true;
  addRecentFile(choice->fileName);
  syncWidgets();
  return true;
}

bool TfrmZdvojky::saveTo(const QString& fileName, const TTextFileFormat& format) {
  if (!writeFile(fileName, [&] { return doc_.SaveToFile(toU16(fileName), format); })) return false;
  doc_.SavedTo(toU16(fileName), format);
  syncWidgets();
  return true;
}

void TfrmZdvojky::acSaveRemovedExecute() {
  if (busy_ || doc_.Removed().Count() == 0) return;
  const std::optional<SaveChoice> choice =
      askSaveFile("sdRemoved", QStringLiteral("Uložit odstraněné záznamy"),
                  toQString(doc_.SuggestedSaveName()) + QStringLiteral(" - odstraněné"),
                  doc_.SourceSaveFormat(), doc_.PreferredRemovedSaveEncoding(),
                  [this] { return doc_.RemovedAnsiLoss(); });
  if (!choice) return;
  std::u16string note;
  if (saveChosen(*choice, true, &note) && !note.empty()) {
    doc_.SetResultText(note);
    syncStatus();
  }
}

bool TfrmZdvojky::saveChosen(const SaveChoice& choice, bool removed, std::u16string* note) {
  const std::u16string fileName = toU16(choice.fileName);
  return writeFile(choice.fileName, [&] {
    if (choice.format == TSaveFormat::kCsv) {
      return removed ? doc_.SaveRemovedToFile(fileName, choice.encoding)
                     : doc_.SaveToFile(fileName, choice.encoding);
    }
    return removed ? doc_.SaveRemovedAs(fileName, choice.format, note)
                   : doc_.SaveAs(fileName, choice.format, note);
  });
}

std::optional<TfrmZdvojky::SaveChoice> TfrmZdvojky::askSaveFile(
    const char* name, const QString& title, const QString& suggested, TSaveFormat format,
    TSaveEncoding preferred, const std::function<TAnsiLoss()>& loss) {
  QFileDialog dialog(this);
  dialog.setObjectName(QLatin1String(name));
  if (!title.isEmpty()) dialog.setWindowTitle(title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList types = saveFilters(doc_.FromDbf());
  // The format of each type, in the dialog's order.
  std::vector<TSaveFormat> formats = {TSaveFormat::kCsv, TSaveFormat::kCsv};
  std::vector<QString> suffixes = {QStringLiteral("csv"), QStringLiteral("csv")};
  for (const SaveType& type : kSaveTypes) {
    if (IsDbfFormat(type.format) && !doc_.FromDbf()) continue;
    formats.push_back(type.format);
    suffixes.push_back(QString::fromLatin1(type.extension));
  }
  int preselected = preferred == TSaveEncoding::kUtf8 ? 0 : 1;
  for (std::size_t i = 2; i < formats.size(); ++i) {
    if (formats[i] == format) preselected = static_cast<int>(i);
  }
  dialog.setNameFilters(types);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // The dialog asks before it replaces an existing file, the opened one included.
  // After the options: setting them fills the list of types anew.
  dialog.selectNameFilter(types[preselected]);
  dialog.setDefaultSuffix(suffixes[static_cast<std::size_t>(preselected)]);
  // The name typed without an extension gets the chosen type's.
  const auto typeIndex = [&types](const QString& shown) {
    for (int i = 0; i < types.size(); ++i) {
      if (shown == types[i] || types[i].startsWith(shown + QStringLiteral(" ("))) return i;
    }
    return 0;
  };
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& shown) {
    dialog.setDefaultSuffix(suffixes[static_cast<std::size_t>(typeIndex(shown))]);
  });
  const QFileInfo suggestedFile(suggested);
  dialog.setDirectory(suggestedFile.absolutePath());
  dialog.selectFile(suggestedFile.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString fileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
  // With the details hidden the dialog reports the shown text of the type, not the filter.
  const int type = typeIndex(dialog.selectedNameFilter());
  const TSaveFormat chosen = formats[static_cast<std::size_t>(type)];
  if (chosen != TSaveFormat::kCsv) return SaveChoice{fileName, chosen, preferred};
  const std::optional<TSaveEncoding> encoding =
      confirmSaveEncoding(type == 0 ? TSaveEncoding::kUtf8 : TSaveEncoding::kAnsi, loss);
  if (!encoding) return std::nullopt;
  return SaveChoice{fileName, TSaveFormat::kCsv, *encoding};
}

bool TfrmZdvojky::writeFile(const QString& fileName,
                            const std::function<platform::TResult()>& write) {
  bool written = false;
  std::optional<platform::TFailure> failure;
  run([&] {
    // A million rows take a moment to write.
    SetWaitCursor(true);
    const platform::TResult result = write();
    written = result.Ok();
    if (!written) failure = result.Failure();
    SetWaitCursor(false);
  });
  if (failure) ShowMessage(SaveFailedMessage(toU16(fileName), *failure));
  return written;
}

std::optional<TSaveEncoding> TfrmZdvojky::confirmSaveEncoding(
    TSaveEncoding chosen, const std::function<TAnsiLoss()>& loss) {
  if (chosen == TSaveEncoding::kUtf8) return chosen;
  const TAnsiLoss lost = loss();
  if (lost.Values == 0) return chosen;
  // A long value or one with line breaks would stretch the box: its start is enough.
  QString example = toQString(lost.Example).simplified();
  if (example.size() > 40) example = example.left(40) + QStringLiteral("…");
  const QString text =
      toQString(platform::PluralText(
          lost.Values, {u"# hodnota obsahuje", u"# hodnoty obsahují", u"# hodnot obsahuje"})) +
      QStringLiteral(
          " znaky, které v kódování %1 nelze uložit, například „%2“. Uložit raději "
          "v UTF-8?")
          .arg(toQString(TDupDocument::AnsiEncodingName()), example);
  QMessageBox box(QMessageBox::Question, QString::fromUtf16(kAppTitle), text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("saveEncodingQuestion"));
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return TSaveEncoding::kUtf8;
    case QMessageBox::No:
      return TSaveEncoding::kAnsi;
    default:
      return std::nullopt;
  }
}

void TfrmZdvojky::cbKeepChange() {
  run([&] { doc_.KeepChanged(); });
}

void TfrmZdvojky::acGroupOrderExecute(bool on) {
  {
    const QSignalBlocker blocker(cbGroupOrder_);
    cbGroupOrder_->setChecked(on);
  }
  if (busy_) return;  // the model takes the order at the end of the operation
  captureColumns();
  model_->beginDocumentChange();
  model_->setGroupOrder(on);
  refreshFromDocument();
  if (const auto record = doc_.FocusedRecord()) scrollRecordIntoView(*record);
}

// ---- Reviewing the groups ----

void TfrmZdvojky::moveToGroup(int step) {
  if (busy_ || model_->changing() || model_->rowCount() == 0) return;
  const std::vector<std::uint32_t>& numbers = doc_.GroupNumbers();
  auto groupOfRow = [&](int row) -> std::uint32_t {
    const std::size_t record = model_->recordOfRow(row);
    return record < numbers.size() ? numbers[record] : 0;
  };
  const QModelIndex current = vstTable_->currentIndex();
  int row = current.isValid() ? current.row() : (step > 0 ? -1 : model_->rowCount());
  const std::uint32_t from = row >= 0 && row < model_->rowCount() ? groupOfRow(row) : 0;
  // Forward: the first row of another group. Backward: past the rows of the current
  // group, then to the first row of the group before it.
  for (row += step; row >= 0 && row < model_->rowCount(); row += step) {
    const std::uint32_t group = groupOfRow(row);
    if (group == 0 || group == from) continue;
    if (step < 0) {
      while (row > 0 && groupOfRow(row - 1) == group) --row;
    }
    const int column =
        std::clamp(int(doc_.FocusedColumn()), 1, std::max(1, model_->documentColumnCount() - 1));
    vstTable_->setCurrentIndex(model_->index(row, column));
    vstTable_->scrollTo(model_->index(row, column));
    return;
  }
}

void TfrmZdvojky::acNextGroupExecute() { moveToGroup(1); }

void TfrmZdvojky::acPrevGroupExecute() { moveToGroup(-1); }

void TfrmZdvojky::acKeepThisExecute() {
  changeFocusedGroup([&](std::size_t record) { doc_.KeepOnlyRecord(record); });
}

void TfrmZdvojky::acNotDupsExecute() {
  changeFocusedGroup([&](std::size_t record) { doc_.UncheckGroup(record); });
}

void TfrmZdvojky::changeFocusedGroup(const std::function<void(std::size_t record)>& change) {
  if (busy_ || model_->changing()) return;
  if (const auto record = doc_.FocusedRecord()) {
    change(*record);
    model_->checksChanged();
    syncWidgets();
  }
}

void TfrmZdvojky::sortByColumn(int column, Qt::SortOrder order) {
  if (busy_) return;
  if (column >= 0 && acGroupOrder_->isChecked()) {
    // A column order replaces the group order; the model turns it off itself.
    const QSignalBlocker action(acGroupOrder_), box(cbGroupOrder_);
    acGroupOrder_->setChecked(false);
    cbGroupOrder_->setChecked(false);
  }
  SetWaitCursor(true);
  captureColumns();
  model_->beginDocumentChange();
  model_->setSortColumn(column, order);
  refreshFromDocument();
  SetWaitCursor(false);
  if (const auto record = doc_.FocusedRecord()) scrollRecordIntoView(*record);
}

void TfrmZdvojky::acDupExecute() {
  run([&] { doc_.ToggleDupDisplay(); });
}

void TfrmZdvojky::acDelDupsExecute() {
  if (busy_) return;
  // Deleting every member of a group takes a person out of the list entirely: rarely meant.
  const TDupDocument::TWholeGroups whole = doc_.WholeGroupsToDelete();
  if (whole.Count > 0) {
    const QString text =
        QStringLiteral("Odstraněním zmizí ") +
        toQString(WholeGroupsText(whole.Count, doc_.KeyValuesText(whole.Example))) +
        QStringLiteral(". Přesto odstranit?");
    if (!askYesNo(this, "wholeGroupsQuestion", text, QStringLiteral("Odstranit"),
                  QStringLiteral("Zrušit"), false))
      return;
  }
  run([&] { doc_.DeleteCheckedRecords(); });
}

void TfrmZdvojky::acExitExecute() { close(); }

void TfrmZdvojky::acUndoExecute() {
  run([&] { doc_.Undo(); });
  pullDetectionOptions();
}

void TfrmZdvojky::acRedoExecute() {
  run([&] { doc_.Redo(); });
  pullDetectionOptions();
}

void TfrmZdvojky::cbSepChange() {
  if (busy_) return;
  // Reading the file again would lose the deletions; unless the user lets them go, the
  // option goes back to the value the table was read with.
  if (doc_.Modified() && !maybeSaveChanges()) {
    const QSignalBlocker sep(cbSep_), quote(cbQuote_), utf8(cbUTF8_), sheet(edSheet_);
    cbSep_->setEditText(toQString(doc_.Separator));
    cbQuote_->setEditText(toQString(doc_.Quote));
    cbUTF8_->setChecked(doc_.Utf8);
    edSheet_->setValue(doc_.Sheet);
    return;
  }
  run([&] { doc_.Reopen(); });
}

void TfrmZdvojky::cbHasHeaderClick() {
  run([&] {
    doc_.HasHeader = cbHasHeader_->isChecked();
    doc_.HeaderChanged();
  });
}

void TfrmZdvojky::cbIgnoreCaseClick() {
  run([&] { doc_.OptionsChanged(); });
}

void TfrmZdvojky::cbOneDupClick() {
  run([&] { doc_.SetOneDup(cbOneDup_->isChecked()); });
}

void TfrmZdvojky::sbAddColClick() {
  run([&] { doc_.AddKeyColumn(); });
}

void TfrmZdvojky::btnDupColsButtonClicked(int index) {
  run([&] { doc_.RemoveKeyColumn(std::size_t(index)); });
}

void TfrmZdvojky::vstTableToggleOneDup() {
  if (!busy_) cbOneDup_->toggle();
}

void TfrmZdvojky::vstTableToggleChecked() {
  if (busy_ || model_->changing()) return;
  const auto record = doc_.FocusedRecord();
  if (!record || *record >= doc_.Records().size()) return;
  const auto row = model_->rowOfRecord(*record);
  if (!row) return;
  // Through the model, as a click on the check box goes, so the view and counts follow.
  const bool checked = doc_.Records()[*record].Checked;
  model_->setData(model_->index(*row, 0), checked ? Qt::Unchecked : Qt::Checked,
                  Qt::CheckStateRole);
}

void TfrmZdvojky::vstTableCurrentChanged(const QModelIndex& current, const QModelIndex&) {
  if (syncing_ || model_->changing() || busy_) return;
  if (!current.isValid()) {
    doc_.SetFocus(std::nullopt, doc_.FocusedColumn());
    return;
  }
  const int columns = model_->documentColumnCount();
  if ((current.column() == 0 || current.column() >= columns) && columns > 1) {
    // The row-number and group columns take no focus: the record is focused in the
    // column that was focused before.
    const int column = std::clamp(int(doc_.FocusedColumn()), 1, columns - 1);
    vstTable_->selectionModel()->setCurrentIndex(model_->index(current.row(), column),
                                                 QItemSelectionModel::NoUpdate);
    return;
  }
  doc_.SetFocus(model_->recordOfRow(current.row()), std::size_t(current.column()));
}

// ---- Showing the document ----

void TfrmZdvojky::refreshFromDocument() {
  model_->setGroupOrder(acGroupOrder_->isChecked());
  model_->endDocumentChange();
  const auto& columns = doc_.Columns();
  bool sameColumns = columns.size() == columnTexts_.size();
  for (std::size_t i = 0; sameColumns && i < columns.size(); ++i)
    sameColumns = columns[i].Text == columnTexts_[i];
  applyingWidths_ = true;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    int width = sameColumns ? columnWidths_[i] : px(columns[i].Width);
    // A column the user widened or narrowed before, in this run or an earlier one,
    // opens at that width.
    if (!sameColumns && i > 0) width = rememberedWidths_.value(toQString(columns[i].Text), width);
    vstTable_->setColumnWidth(int(i), width);
  }
  if (!columns.empty())
    vstTable_->setColumnWidth(0, vstTable_->rowNumberWidth(doc_.Records().size()));
  applyingWidths_ = false;
  placeGroupColumn();
  syncWidgets();
  if (pendingScroll_) scrollRecordIntoView(*std::exchange(pendingScroll_, std::nullopt));
}

void TfrmZdvojky::syncWidgets() {
  if (updateDepth_ > 0) {
    syncStatus();
    return;
  }
  // The document changed its records without announcing a bulk change: show it anew.
  if (std::size_t(model_->documentColumnCount()) != doc_.Columns().size() ||
      model_->recordCount() != doc_.Records().size()) {
    captureColumns();
    refreshFromDocument();
    return;
  }
  syncStatus();
  // Before the first file the line says how to get one.
  const bool hasFile = doc_.HasFile();
  const QString path = hasFile
                           ? toQString(doc_.PathLine())
                           : QStringLiteral("Otevřete soubor (Ctrl+O) nebo jej přetáhněte sem.");
  lbPathCaption_->setVisible(hasFile);
  QFont font = lbFilePath_->font();
  font.setBold(hasFile);
  lbFilePath_->setFont(font);
  lbFilePath_->setText(path);
  lbFilePath_->setToolTip(hasFile ? path : QString());
  acDup_->setEnabled(doc_.DupEnabled());
  acDup_->setChecked(doc_.DupDisplay());
  acSave_->setEnabled(doc_.SaveEnabled());
  acSaveAs_->setEnabled(doc_.SaveEnabled());
  acClose_->setEnabled(doc_.HasFile());
  acSaveRemoved_->setEnabled(doc_.Removed().Count() > 0);
  acUndo_->setEnabled(doc_.CanUndo());
  acUndo_->setText(toQString(doc_.UndoText()));
  acRedo_->setEnabled(doc_.CanRedo());
  acRedo_->setText(toQString(doc_.RedoText()));
  applyTitle();
  {
    const QSignalBlocker blocker(cbOneDup_);
    cbOneDup_->setChecked(doc_.OneDup());
  }
  {
    // The document may have switched the header option itself; the box follows it.
    const QSignalBlocker blocker(cbHasHeader_);
    cbHasHeader_->setChecked(doc_.HasHeader);
  }
  syncKeyColumns();
  syncCurrent();
}

void TfrmZdvojky::syncStatus() {
  const QString texts[kStatusPanels] = {
      statusCountText(), statusGroupsText(), statusDuplicatesText(), statusToDeleteText(),
      toQString(doc_.ProgressText().empty() ? doc_.ResultText() : doc_.ProgressText())};
  for (int i = 0; i < kStatusPanels; ++i) {
    if (sbPanels_[i]->text() != texts[i]) sbPanels_[i]->setText(texts[i]);
  }
  const QString group = statusGroupText();
  if (sbGroupPanel_->text() != group) sbGroupPanel_->setText(group);
  sbGroupPanel_->setVisible(!group.isEmpty());
}

QString TfrmZdvojky::statusCountText() const {
  // The document's count text is empty where no count is shown (at start, after a
  // failed open); the window shows the same count with its digits grouped.
  if (doc_.CountText().empty()) return {};
  return QStringLiteral("Záznamů: ") + toQString(platform::CountToText(doc_.Records().size()));
}

QString TfrmZdvojky::statusGroupText() const {
  // The one-record view's own counts, beside those of the whole file.
  if (!doc_.OneDup() || model_->changing()) return {};
  std::size_t checked = 0;
  for (std::uint32_t record : model_->rows())
    if (record < doc_.Records().size() && doc_.Records()[record].Checked) ++checked;
  return QStringLiteral("Ve skupině: %1, k odstranění: %2")
      .arg(toQString(platform::CountToText(model_->rows().size())),
           toQString(platform::CountToText(checked)));
}

QString TfrmZdvojky::statusGroupsText() const {
  if (doc_.DupsText().empty()) return {};
  QString text = QStringLiteral("Skupin: ") + toQString(platform::CountToText(doc_.GroupCount()));
  if (doc_.Detection.Typos) {
    text += QStringLiteral(" (s překlepy %1)")
                .arg(toQString(platform::CountToText(doc_.SimilarGroupCount())));
  }
  return text;
}

QString TfrmZdvojky::statusDuplicatesText() const {
  if (doc_.DupsText().empty()) return {};
  return QStringLiteral("Duplicitních: ") + toQString(platform::CountToText(doc_.DuplicateCount()));
}

QString TfrmZdvojky::statusToDeleteText() const {
  // With the duplicate display off the count shows only once the user checks a record.
  const std::size_t count = doc_.ToDeleteCount();
  if (doc_.DupsText().empty() && count == 0) return {};
  return QStringLiteral("K odstranění: ") + toQString(platform::CountToText(count));
}

void TfrmZdvojky::syncKeyColumns() {
  QStringList captions;
  for (const TKeyColumn& key : doc_.KeyColumns()) captions << toQString(key.Caption);
  // New buttons take their places in the keyboard order.
  if (pDups_->setCaptions(captions)) setTabOrders();
}

void TfrmZdvojky::syncCurrent() {
  QItemSelectionModel* selection = vstTable_->selectionModel();
  std::optional<int> row;
  if (const auto record = doc_.FocusedRecord()) row = model_->rowOfRecord(*record);
  const int columns = model_->documentColumnCount();

  syncing_ = true;
  // Showing the document's cursor is not a reason to scroll; the document asks for
  // that itself where it wants it.
  const bool autoScroll = vstTable_->hasAutoScroll();
  vstTable_->setAutoScroll(false);
  if (row && columns > 0) {
    int column = int(std::min<std::size_t>(doc_.FocusedColumn(), std::size_t(columns - 1)));
    if (column == 0 && columns > 1) column = 1;
    const QModelIndex index = model_->index(*row, column);
    if (selection->currentIndex() != index)
      selection->setCurrentIndex(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (!selection->isRowSelected(*row))
      selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selection->clearCurrentIndex();
    selection->clearSelection();
  }
  vstTable_->setAutoScroll(autoScroll);
  syncing_ = false;
}

void TfrmZdvojky::scrollRecordIntoView(std::size_t record) {
  const auto row = model_->rowOfRecord(record);
  if (!row || model_->columnCount() == 0) return;
  QScrollBar* sideways = vstTable_->horizontalScrollBar();
  const int keep = sideways->value();
  vstTable_->scrollTo(model_->index(*row, 0), QAbstractItemView::EnsureVisible);
  sideways->setValue(keep);
}

void TfrmZdvojky::placeGroupColumn() {
  const int column = model_->groupColumn();
  if (column < 0) return;
  QHeaderView* header = vstTable_->horizontalHeader();
  // A reset puts every column back in its own place.
  if (header->visualIndex(column) != 1) header->moveSection(header->visualIndex(column), 1);
  vstTable_->setColumnWidth(
      column,
      std::max(px(56),
               vstTable_->fontMetrics().horizontalAdvance(QStringLiteral("Skupina")) + px(12)));
}

void TfrmZdvojky::captureColumns() {
  columnTexts_.clear();
  columnWidths_.clear();
  for (int i = 0; i < model_->documentColumnCount(); ++i) {
    columnTexts_.push_back(
        toU16(model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString()));
    columnWidths_.push_back(vstTable_->columnWidth(i));
  }
}

// ---- TDupDocumentHost ----

void TfrmZdvojky::ShowMessage(const std::u16string& text) {
  QString message = toQString(text);
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString details;
  SplitTechnicalDetails(message, details);
  QMessageBox box(QMessageBox::Warning, QString::fromUtf16(kAppTitle), message, QMessageBox::Ok,
                  this);
  box.setObjectName(QStringLiteral("messageBox"));
  if (!details.isEmpty()) box.setDetailedText(details);
  box.setTextFormat(Qt::PlainText);
  // The pointer over the box is the normal one even while an operation waits for it.
  if (waitDepth_ > 0) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (waitDepth_ > 0) QApplication::restoreOverrideCursor();
}

void TfrmZdvojky::SetWaitCursor(bool on) {
  if (on) {
    if (waitDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (waitDepth_ > 0) {
    if (--waitDepth_ == 0) QApplication::restoreOverrideCursor();
  }
}

void TfrmZdvojky::ProcessMessages() {
  // The status bar first, so that the progress text is what gets painted.
  syncStatus();
  for (QLabel* panel : sbPanels_) panel->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmZdvojky::BeginUpdate() {
  if (updateDepth_++ > 0) return;
  captureColumns();
  vstTable_->setUpdatesEnabled(false);
  model_->beginDocumentChange();
}

void TfrmZdvojky::EndUpdate() {
  if (updateDepth_ == 0 || --updateDepth_ > 0) return;
  refreshFromDocument();
  vstTable_->setUpdatesEnabled(true);
}

void TfrmZdvojky::SetWindowTitle(const std::u16string& title) {
  docTitle_ = toQString(title);
  applyTitle();
}

void TfrmZdvojky::applyTitle() {
  QString title = docTitle_.isEmpty() ? QString::fromUtf16(kAppTitle) : docTitle_;
  const QString suffix = QStringLiteral(" - ") + QString::fromUtf16(kAppTitle);
  if (doc_.Modified() && title.endsWith(suffix)) title.insert(title.size() - suffix.size(), u'*');
  if (windowTitle() != title) setWindowTitle(title);
}

void TfrmZdvojky::ScrollIntoView(std::size_t record) {
  if (updateDepth_ > 0)
    pendingScroll_ = record;
  else
    scrollRecordIntoView(record);
}

void TfrmZdvojky::ClearSelection() { vstTable_->selectionModel()->clearSelection(); }

// ---- Events ----

void TfrmZdvojky::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // After the first paint, so that the window is on screen while the file is read.
  QMetaObject::invokeMethod(this, &TfrmZdvojky::FormShow, Qt::QueuedConnection);
}

void TfrmZdvojky::closeEvent(QCloseEvent* event) {
  // A close request can arrive while an operation lets events through; the operation
  // finishes first.
  if (busy_ || !maybeSaveChanges()) {
    event->ignore();
    return;
  }
  saveSettings();
  QMainWindow::closeEvent(event);
}

void TfrmZdvojky::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy_ && !firstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmZdvojky::dropEvent(QDropEvent* event) {
  const QString path = firstLocalFile(event->mimeData());
  if (busy_ || path.isEmpty()) return;
  event->acceptProposedAction();
  // Opened once the drop is over, so that the source of the drag is not kept waiting
  // by the question or the reading.
  QMetaObject::invokeMethod(
      this,
      [this, path] {
        if (!busy_ && maybeSaveBeforeOpening(path)) openFile(path);
      },
      Qt::QueuedConnection);
}

bool TfrmZdvojky::maybeSaveChanges() {
  if (!doc_.Modified()) return true;
  const QString name = QFileInfo(toQString(doc_.PathText())).fileName();
  QMessageBox box(QMessageBox::Question, QString::fromUtf16(kAppTitle),
                  QStringLiteral("Uložit změny v souboru %1?").arg(name),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("saveChangesBox"));
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Save)->setText(QStringLiteral("Uložit"));
  box.button(QMessageBox::Discard)->setText(QStringLiteral("Neukládat"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("Zrušit"));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save:
      return save();
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

// ---- Settings kept between runs ----

namespace {

QSettings userSettings() { return QSettings(QStringLiteral("zdvojky"), QStringLiteral("zdvojky")); }

}  // namespace

void TfrmZdvojky::addRecentFile(const QString& path) {
  recentFiles_.removeAll(path);
  recentFiles_.prepend(path);
  while (recentFiles_.size() > kRecentFiles) recentFiles_.removeLast();
  userSettings().setValue(kRecentFilesKey, recentFiles_);
  rebuildRecentMenu();
}

void TfrmZdvojky::rebuildRecentMenu() {
  miRecent_->clear();
  for (int i = 0; i < recentFiles_.size(); ++i) {
    const QString path = recentFiles_[i];
    QString caption = path;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* item = miRecent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(caption));
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] {
      if (busy_ || !maybeSaveBeforeOpening(path)) return;
      openFile(path);
      if (!QFileInfo::exists(path)) {
        // Gone since: the document said so; the list forgets it.
        recentFiles_.removeAll(path);
        userSettings().setValue(kRecentFilesKey, recentFiles_);
        rebuildRecentMenu();
      }
    });
  }
  miRecent_->menuAction()->setEnabled(!recentFiles_.isEmpty());
}

void TfrmZdvojky::rememberColumnWidth(int column, int width) {
  if (column <= 0 || std::size_t(column) >= doc_.Columns().size()) return;
  const QString name = toQString(doc_.Columns()[std::size_t(column)].Text);
  if (!rememberedWidths_.contains(name) && rememberedWidths_.size() >= kRememberedWidths)
    rememberedWidths_.erase(rememberedWidths_.begin());
  rememberedWidths_.insert(name, width);
}

void TfrmZdvojky::restoreSettings() {
  QSettings settings = userSettings();
  recentFiles_ = settings.value(kRecentFilesKey).toStringList();
  while (recentFiles_.size() > kRecentFiles) recentFiles_.removeLast();
  rebuildRecentMenu();
  const QVariantMap widths = settings.value(kColumnWidthsKey).toMap();
  for (auto it = widths.begin(); it != widths.end(); ++it) {
    const int width = it.value().toInt();
    if (width > 0 && rememberedWidths_.size() < kRememberedWidths)
      rememberedWidths_.insert(it.key(), width);
  }
  const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
  if (geometry.isEmpty() || !restoreGeometry(geometry)) fitToScreen();
}

void TfrmZdvojky::saveSettings() {
  QSettings settings = userSettings();
  settings.setValue(kGeometryKey, saveGeometry());
  QVariantMap widths;
  for (auto it = rememberedWidths_.begin(); it != rememberedWidths_.end(); ++it)
    widths.insert(it.key(), it.value());
  settings.setValue(kColumnWidthsKey, widths);
  settings.setValue(kRecentFilesKey, recentFiles_);
}

void TfrmZdvojky::fitToScreen() {
  // The design's client area excludes the menu bar.
  QSize size(px(714), px(533) + menuBar()->sizeHint().height());
  const QScreen* s = screen();
  if (!s) {
    resize(size);
    return;
  }
  // The window manager's frame is not known before the window is shown: room is left
  // for a title bar and borders, so that the title and the menu bar stay on screen.
  const QRect available = s->availableGeometry();
  const int titleBar = std::max(px(30), style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
  const QSize frame(px(8), titleBar + px(4));
  size = size.boundedTo(available.size() - frame).expandedTo(minimumSizeHint());
  resize(size);
  move(available.x() + std::max(0, (available.width() - size.width() - frame.width()) / 2),
       available.y() + std::max(0, (available.height() - size.height() - frame.height()) / 2));
}

bool TfrmZdvojky::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip && (watched == agbSave_ || watched == agbExit_)) return true;
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zd

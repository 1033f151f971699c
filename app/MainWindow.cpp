#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "app/FindBar.h"
#include "app/GridCommands.h"
#include "app/MessageBoxes.h"
#include "app/OptionsPanel.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"
#include "app/Text.h"
#include "core/Command.h"
#include "core/DocumentText.h"
#include "core/ErrorTexts.h"

namespace zd {

namespace {

// The layout was drawn for an 8-point font whose lines are 13 pixels high; with the
// desktop's font every fixed size grows in proportion, so captions are never cut off.
constexpr double kDesignLineHeight = 13.0;

// The first local file of a drag, or nothing.
QString firstLocalFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return QDir::toNativeSeparators(url.toLocalFile());
  }
  return {};
}

QFrame* bevel(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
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
  // Copying goes after undo and redo, as in the programs people know.
  miEdit_->insertAction(miEdit_->actions().value(2), grid_->copyAction());
  miEdit_->addSeparator();
  miEdit_->addActions({grid_->findAction(), grid_->findNextAction(), grid_->findPreviousAction()});
  grid_->addMenuActions({acKeepThis_, acNotDups_, acNextGroup_, acPrevGroup_});
  connect(grid_, &GridCommands::oneRecordViewToggled, this, &TfrmZdvojky::vstTableToggleOneDup);
  connect(grid_, &GridCommands::sortRequested, this, &TfrmZdvojky::sortByColumn);

  setTabOrders();
  setAcceptDrops(true);
  // The option edits would take a dropped file's name as text; the window opens it.
  for (QWidget* edit : options_->textEdits())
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

QWidget* TfrmZdvojky::createOptionsPanel() {
  options_ = new OptionsPanel(scale_, this);
  // One handler for each kind of option: the reading ones read the file again, the
  // matching ones run detection again.
  connect(options_, &OptionsPanel::readingChanged, this, &TfrmZdvojky::cbSepChange);
  connect(options_, &OptionsPanel::headerToggled, this, &TfrmZdvojky::cbHasHeaderClick);
  connect(options_, &OptionsPanel::matchingChanged, this, &TfrmZdvojky::cbIgnoreCaseClick);
  connect(options_, &OptionsPanel::keepChanged, this, &TfrmZdvojky::cbKeepChange);
  connect(options_, &OptionsPanel::addColumnClicked, this, &TfrmZdvojky::sbAddColClick);
  connect(options_, &OptionsPanel::removeColumnClicked, this,
          &TfrmZdvojky::btnDupColsButtonClicked);
  return options_;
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

void TfrmZdvojky::pushOptions() { options_->pushTo(doc_); }

void TfrmZdvojky::FormShow() {
  if (startFile_.isEmpty()) return;
  if (busy_) {
    QMetaObject::invokeMethod(this, &TfrmZdvojky::FormShow, Qt::QueuedConnection);
    return;
  }
  openFile(std::exchange(startFile_, QString()));
}

void TfrmZdvojky::cbKeepChange() {
  run([&] { doc_.KeepChanged(); });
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
  options_->pullFrom(doc_);
}

void TfrmZdvojky::acRedoExecute() {
  run([&] { doc_.Redo(); });
  options_->pullFrom(doc_);
}

void TfrmZdvojky::cbSepChange() {
  if (busy_) return;
  // Reading the file again would lose the deletions; unless the user lets them go, the
  // option goes back to the value the table was read with.
  if (doc_.Modified() && !maybeSaveChanges()) {
    options_->restoreReading(doc_);
    return;
  }
  run([&] { doc_.Reopen(); });
}

void TfrmZdvojky::cbHasHeaderClick() {
  run([&] {
    doc_.HasHeader = options_->hasHeader();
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

// ---- TDupDocumentHost ----

void TfrmZdvojky::ShowMessage(const std::u16string& text) {
  // The pointer over the box is the normal one even while an operation waits for it.
  if (waitDepth_ > 0) QApplication::setOverrideCursor(Qt::ArrowCursor);
  showWarning(this, toQString(text));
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

}  // namespace zd

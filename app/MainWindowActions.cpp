// The window's commands and the bars that carry them: the actions, the menus, the command
// bar, the path bar and the keyboard order.

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "app/Help.h"
#include "app/MainWindow.h"
#include "app/OptionsPanel.h"
#include "app/RecordView.h"

namespace zd {

namespace {

// Returns the desktop theme's icon `themeName` when the theme has one, else the bundled PNGs. The
// fallback holds three sizes, so menus and the 16-pixel bar buttons each pick a fitting one; for
// example, bundledName "open" loads ":/icons/open-16.png", "open-24.png" and "open-32.png".
QIcon actionIcon(const char* themeName, const char* bundledName) {
  QIcon bundled;
  for (int size : {16, 24, 32})
    bundled.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(bundledName)).arg(size),
                    QSize(size, size));
  return QIcon::fromTheme(QLatin1String(themeName), bundled);
}

}  // namespace

// ---- Building the window ----

void TfrmZdvojky::createActions() {
  // Each action gets an object name to be found by. Its tooltip is the hint, or the caption when
  // the hint is empty. Its status tip is the hint as given, possibly empty.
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
  // Exit and Save pass no hint, so their tooltip is only the caption; the command bar's event
  // filter keeps it from showing on their buttons.
  acExit_ = make("acExit", QStringLiteral("Konec"), QString(),
                 actionIcon("application-exit", "exit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
  acDup_ = make("acDup", QStringLiteral("Zdvojky"), QStringLiteral("Zobrazit duplicitní záznamy"),
                actionIcon("edit-copy", "duplicates"), QKeySequence(Qt::CTRL | Qt::Key_D));
  acSave_ = make("acSave", QStringLiteral("Uložit"), QString(), actionIcon("document-save", "save"),
                 QKeySequence(Qt::CTRL | Qt::Key_S));
  // Actions made with an empty QIcon show no icon in the menus.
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
  // Undo takes the platform's standard undo key. The single redo shortcut is replaced at once
  // below by the list of two.
  acUndo_ = make("acUndo", QStringLiteral("Zpět"), QString(), QIcon(), QKeySequence::Undo);
  acRedo_ = make("acRedo", QStringLiteral("Znovu"), QString(), QIcon(),
                 QKeySequence(Qt::CTRL | Qt::Key_Y));
  // setShortcuts replaces the shortcut `make` set, so Redo answers both Ctrl+Y and Ctrl+Shift+Z.
  acRedo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  // These four actions are disabled when the window is built.
  acUndo_->setEnabled(false);
  acRedo_->setEnabled(false);
  // Checkable, so the agbDup button bound to it shows pressed while the action is checked.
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
  // Bound to toggled rather than triggered. A setChecked call from the program or from
  // cbGroupOrder_ therefore also reaches the handler, with the new state as `on`.
  connect(acGroupOrder_, &QAction::toggled, this, &TfrmZdvojky::acGroupOrderExecute);
  connect(acUndo_, &QAction::triggered, this, &TfrmZdvojky::acUndoExecute);
  connect(acNextGroup_, &QAction::triggered, this, &TfrmZdvojky::acNextGroupExecute);
  connect(acPrevGroup_, &QAction::triggered, this, &TfrmZdvojky::acPrevGroupExecute);
  connect(acKeepThis_, &QAction::triggered, this, &TfrmZdvojky::acKeepThisExecute);
  connect(acNotDups_, &QAction::triggered, this, &TfrmZdvojky::acNotDupsExecute);
  connect(acRedo_, &QAction::triggered, this, &TfrmZdvojky::acRedoExecute);
}

// Builds the menus from the actions. Entries appear in the order they are added to each menu, so
// the separator and the two group actions added to miEdit_ after View still come after Undo and
// Redo. miRecent_ stays empty here.
void TfrmZdvojky::createMenu() {
  QMenuBar* mmMain = menuBar();
  mmMain->setObjectName(QStringLiteral("mmMain"));
  miFile_ = mmMain->addMenu(QStringLiteral("&Soubor"));
  miFile_->setObjectName(QStringLiteral("miFile"));
  miFile_->addAction(acOpen_);
  miRecent_ = miFile_->addMenu(QStringLiteral("&Poslední soubory"));
  miRecent_->setObjectName(QStringLiteral("miRecent"));
  // The submenu's own action gets a separate object name from the submenu itself.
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

// Sizes pass through px(), so the bar and its buttons grow with the desktop font. The icon size
// stays 16 pixels either way.
QWidget* TfrmZdvojky::createCommandBar() {
  pTop_ = new QFrame(this);
  pTop_->setObjectName(QStringLiteral("pTop"));
  pTop_->setFixedHeight(px(43));
  auto* row = new QHBoxLayout(pTop_);
  row->setContentsMargins(px(4), 0, px(8), 0);
  row->setSpacing(px(3));

  // setDefaultAction binds the button's text, icon, enabled state and checked state to the action.
  // StrongFocus lets the buttons take part in the tab chain built in setTabOrders.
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
  // The stretch takes the spare width, which places the one-dup check box at the bar's right edge.
  row->addStretch(1);

  cbOneDup_ = new QCheckBox(QStringLiteral("Zobrazit jen zdvojky vy&braného záznamu"), pTop_);
  cbOneDup_->setObjectName(QStringLiteral("cbOneDup"));
  cbOneDup_->setToolTip(QStringLiteral(
      "Můžete použít také zkratku Ctrl+Enter nebo místní nabídku (pravé tlačítko myši) nad "
      "zvoleným záznamem"));
  row->addWidget(cbOneDup_);
  // Every change, by the user or by the program, is handled like a click.
  connect(cbOneDup_, &QCheckBox::toggled, this, &TfrmZdvojky::cbOneDupClick);
  return pTop_;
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
  // The path can be selected with the mouse (for copying), but not edited.
  lbFilePath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = lbFilePath_->font();
  bold.setBold(true);
  lbFilePath_->setFont(bold);
  // Stretch 1 gives the path label the row's spare width, ahead of the check box after it.
  row->addWidget(lbFilePath_, 1);
  // A view option beside the grid it orders; the menu Zobrazit carries it too.
  cbGroupOrder_ = new QCheckBox(QStringLiteral("Řadit podle s&kupin"), pPath_);
  cbGroupOrder_->setObjectName(QStringLiteral("cbGroupOrder"));
  // The box shows the action's hint as its tooltip.
  cbGroupOrder_->setToolTip(acGroupOrder_->statusTip());
  // A click reaches acGroupOrderExecute through the action's toggled signal. QAction::setChecked
  // emits nothing when the state is unchanged, so mirroring the action's state back into the box
  // ends there.
  connect(cbGroupOrder_, &QCheckBox::toggled, acGroupOrder_, &QAction::setChecked);
  row->addWidget(cbGroupOrder_);
  return pPath_;
}

// Chains the focus order: the bar buttons, the one-dup box, the options panel's own widgets, the
// group order box, then the grid. It needs options_, cbGroupOrder_ and vstTable_ to exist already.
// For n widgets it makes n-1 setTabOrder calls, each linking a widget to the next.
void TfrmZdvojky::setTabOrders() {
  std::vector<QWidget*> order = {agbOpen_, agbSave_, agbDup_, agbExit_, cbOneDup_};
  for (QWidget* w : options_->tabOrder()) order.push_back(w);
  order.push_back(cbGroupOrder_);
  order.push_back(vstTable_);
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// Returning true marks a tooltip event on the Save or Exit button as handled, so their
// caption-only tooltip never appears. Every other event, and every event of other objects, goes to
// QMainWindow.
bool TfrmZdvojky::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip && (watched == agbSave_ || watched == agbExit_)) return true;
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zd

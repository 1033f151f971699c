#pragma once
// The program's one window: it owns the document, shows it, hands it the values of its
// option controls and binds every command to one of the document's operations. Beyond
// those bindings and the enable rules it decides nothing.

#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/DupDocument.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace zd {

class GridCommands;
class OptionsPanel;
class RecordModel;
class RecordView;

class TfrmZdvojky : public QMainWindow, private TDupDocumentHost {
  Q_OBJECT

 public:
  // `startFile` is opened when the window is first shown (empty: nothing is opened).
  explicit TfrmZdvojky(const QString& startFile = {}, QWidget* parent = nullptr);
  ~TfrmZdvojky() override;

  TDupDocument& document() { return doc_; }
  RecordModel* model() const { return model_; }
  RecordView* table() const { return vstTable_; }

  // Resets the model and brings every widget in line with the document; what the window
  // does at the end of every bulk change of the document.
  void refreshFromDocument();
  // Opens a file as the open command does after its dialog.
  void openFile(const QString& path);

 public slots:
  void acOpenExecute();
  void acSaveExecute();
  void acSaveAsExecute();
  // Closes the file (asking about unsaved changes first); the window shows its empty state.
  void acCloseExecute();
  void acSaveRemovedExecute();
  void acDupExecute();
  void acDelDupsExecute();
  void acExitExecute();
  void acUndoExecute();
  void acRedoExecute();
  // Any option that decides how the file is read: separator, quote, sheet, UTF-8.
  void cbSepChange();
  void cbHasHeaderClick();
  // Any option that decides which keys are equal: letter case, empty values, matching.
  void cbIgnoreCaseClick();
  void cbOneDupClick();
  void cbKeepChange();
  void acGroupOrderExecute(bool on);
  void acNextGroupExecute();
  void acPrevGroupExecute();
  void acKeepThisExecute();
  void acNotDupsExecute();
  // The grid by one column's values (-1: record order); turns the group order off.
  void sortByColumn(int column, Qt::SortOrder order);
  void sbAddColClick();
  void btnDupColsButtonClicked(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void FormShow();
  void vstTableCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void vstTableToggleOneDup();
  void vstTableToggleChecked();

 protected:
  // TDupDocumentHost
  void ShowMessage(const std::u16string& text) override;
  void SetWaitCursor(bool on) override;
  void ProcessMessages() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void SetWindowTitle(const std::u16string& title) override;
  void ScrollIntoView(std::size_t record) override;
  void ClearSelection() override;

  // Runs one of the document's operations: hands it the options first, never lets a
  // second one start inside it, undoes the cursor and repaint suspension an interrupted
  // operation left behind, and shows the result or the failure that interrupted it.
  void run(const std::function<void()>& operation);

 private:
  // Where and how to save, as the user chose it.
  struct SaveChoice {
    QString fileName;
    TSaveFormat format;
    TSaveEncoding encoding;  // for kCsv
  };
  // The save dialog named `name` with the file types (the two DBF ones for a DBF source),
  // `format` preselected (for CSV, in the encoding `preferred`), and `suggested` as the
  // file; then, for ANSI, the question before values would change (`loss` counts them).
  // None when the user cancels.
  std::optional<SaveChoice> askSaveFile(const char* name, const QString& title,
                                        const QString& suggested, TSaveFormat format,
                                        TSaveEncoding preferred,
                                        const std::function<TAnsiLoss()>& loss);
  // Writes the table (or the deleted records) as chosen; `note` gets what a DBF copy left
  // to tell.
  bool saveChosen(const SaveChoice& choice, bool removed, std::u16string* note);
  // The encoding to save in when the user chose `chosen` in the save dialog: ANSI with
  // values it cannot hold asks first. None when the user cancels.
  std::optional<TSaveEncoding> confirmSaveEncoding(TSaveEncoding chosen,
                                                   const std::function<TAnsiLoss()>& loss);
  // Focuses the first record of the next (step 1) or previous (step -1) group in view.
  void moveToGroup(int step);
  // A change of the check marks of the focused record's group.
  void changeFocusedGroup(const std::function<void(std::size_t record)>& change);
  void createActions();
  void createMenu();
  QWidget* createCommandBar();
  // The options panel and its signals bound to the handlers.
  QWidget* createOptionsPanel();
  QWidget* createPathBar();
  void createStatusBar();
  void setTabOrders();

  void pushOptions();
  void syncWidgets();
  void syncStatus();
  QString statusCountText() const;
  QString statusGroupsText() const;
  // "Ve skupině: 3, k odstranění: 1" in the one-record view, else nothing.
  QString statusGroupText() const;
  QString statusDuplicatesText() const;
  QString statusToDeleteText() const;
  // Runs `write` under the wait cursor; a failure is shown with the file and the reason.
  // True when the file was written.
  bool writeFile(const QString& fileName, const std::function<platform::TResult()>& write);
  // "Uložit": the file the document came from, in its own form, after the question before
  // its content is replaced the first time; a file saving cannot write back goes through
  // the dialog. True when the file was written.
  bool save();
  // "Uložit jako…": the save dialog, then saveTo; the document is the new file afterwards.
  bool saveWithDialog();
  // Writes the table in the form given; on success the document is that file.
  bool saveTo(const QString& fileName, const TTextFileFormat& format);
  // Before the table is replaced or the window closes: asks whether to save unsaved
  // changes. False when the user cancels (or the save they chose failed).
  bool maybeSaveChanges();
  // The same before opening `path`, which replaces the document only if it is there.
  bool maybeSaveBeforeOpening(const QString& path);
  // The document's title with the unsaved mark after the file name.
  void applyTitle();
  void addRecentFile(const QString& path);
  void rebuildRecentMenu();
  // Size, place and column widths of the last run; the first start fits the screen.
  void restoreSettings();
  void saveSettings();
  void fitToScreen();
  void rememberColumnWidth(int column, int width);
  void syncKeyColumns();
  void syncCurrent();
  void scrollRecordIntoView(std::size_t record);
  void captureColumns();
  // The "Skupina" column next to the row numbers, narrow, whenever the model shows it.
  void placeGroupColumn();
  // A size of the design, grown with the desktop's font.
  int px(int designPixels) const;

  TDupDocument doc_;
  RecordModel* model_ = nullptr;
  QString startFile_;
  double scale_ = 1.0;
  bool shown_ = false;
  bool busy_ = false;
  bool syncing_ = false;
  int waitDepth_ = 0;
  int updateDepth_ = 0;
  std::optional<std::size_t> pendingScroll_;
  // Column texts and widths before a bulk change, so that a change that keeps the
  // columns (detection, the one-record view) keeps the widths the user set.
  std::vector<std::u16string> columnTexts_;
  std::vector<int> columnWidths_;
  // The title the document set, before the unsaved mark is added to it.
  QString docTitle_;
  QStringList recentFiles_;
  // Widths the user gave columns, by their header text, kept between runs.
  QHash<QString, int> rememberedWidths_;
  bool applyingWidths_ = false;
  // The user agreed that "Uložit" replaces the opened file's content.
  bool overwriteConfirmed_ = false;

  QAction* acOpen_ = nullptr;
  QAction* acSave_ = nullptr;
  QAction* acDup_ = nullptr;
  QAction* acDelDups_ = nullptr;
  QAction* acExit_ = nullptr;
  QAction* acSaveAs_ = nullptr;
  QAction* acClose_ = nullptr;
  QAction* acSaveRemoved_ = nullptr;
  QAction* acGroupOrder_ = nullptr;
  // Reviewing the groups: the next and the previous group, the focused record kept and
  // the rest of its group checked, the whole group unchecked.
  QAction* acNextGroup_ = nullptr;
  QAction* acPrevGroup_ = nullptr;
  QAction* acKeepThis_ = nullptr;
  QAction* acNotDups_ = nullptr;
  QAction* acUndo_ = nullptr;
  QAction* acRedo_ = nullptr;
  QMenu* miFile_ = nullptr;
  QMenu* miRecent_ = nullptr;
  QMenu* miEdit_ = nullptr;
  QMenu* miView_ = nullptr;
  QMenu* miTools_ = nullptr;

  QFrame* pTop_ = nullptr;
  QToolButton* agbOpen_ = nullptr;
  QToolButton* agbSave_ = nullptr;
  QToolButton* agbDup_ = nullptr;
  QToolButton* agbExit_ = nullptr;
  QCheckBox* cbOneDup_ = nullptr;

  OptionsPanel* options_ = nullptr;

  QCheckBox* cbGroupOrder_ = nullptr;

  QFrame* pPath_ = nullptr;
  QLabel* lbPathCaption_ = nullptr;
  QLabel* lbFilePath_ = nullptr;
  RecordView* vstTable_ = nullptr;
  GridCommands* grid_ = nullptr;
  static constexpr int kStatusPanels = 5;
  QLabel* sbPanels_[kStatusPanels] = {};
  QLabel* sbGroupPanel_ = nullptr;
};

}  // namespace zd

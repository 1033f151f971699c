// The window following the document: the status bar, the path line, the enabled commands
// and the title.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStatusBar>

#include "app/MainWindow.h"
#include "app/OptionsPanel.h"
#include "app/RecordModel.h"
#include "app/Text.h"
#include "core/AppTitle.h"
#include "platform/locale.h"

namespace zd {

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
  acSaveRemoved_->setEnabled(doc_.RemovedCount() > 0);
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
    options_->setHasHeader(doc_.HasHeader);
  }
  syncKeyColumns();
  options_->setSheets(doc_.SheetNames(), doc_.Sheet);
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
  if (options_->setKeyColumns(captions)) setTabOrders();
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

}  // namespace zd

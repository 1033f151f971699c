#pragma once
// The options under the command bar: how the file is read (separator, quote, sheet,
// UTF-8, header), the key column strip with its Přidat button, and which keys are equal
// (letter case, empty values, the matching options, Ponechat). The panel only shows the
// options and says when the user changed one; the window hands them to the document.

#include <QFrame>
#include <QStringList>
#include <vector>

#include "core/DupDocument.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace zd {

class FlowLayout;
class KeyColumnStrip;

class OptionsPanel : public QFrame {
  Q_OBJECT

 public:
  // `scale` grows the design's fixed sizes with the desktop's font.
  OptionsPanel(double scale, QWidget* parent = nullptr);

  // The reading and matching options the controls show, into the document; the header
  // option goes over only with its own command.
  void pushTo(TDupDocument& doc) const;
  // The controls as the document has them (after an undo), without signals.
  void pullFrom(const TDupDocument& doc);
  // The reading options back to those the table was read with, without signals.
  void restoreReading(const TDupDocument& doc);
  // The sheet box lists the workbook's sheets (none: not a workbook, the box is off) with
  // `sheet` chosen. Nothing changes when it shows these already.
  void setSheets(const std::vector<std::u16string>& names, int sheet);
  // The separator box shows the document's separator (opening may have found another).
  void showSeparator(const std::u16string& separator);
  bool hasHeader() const;
  void setHasHeader(bool on);
  // The key column buttons; true when they were made anew.
  bool setKeyColumns(const QStringList& captions);
  // The panel's controls in the keyboard order.
  std::vector<QWidget*> tabOrder() const;
  // The edits that would take a dropped file's name as text.
  std::vector<QWidget*> textEdits() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 signals:
  // Separator, quote, sheet or UTF-8: the file is read again.
  void readingChanged();
  void headerToggled();
  // Letter case, empty values or a matching option: detection runs again.
  void matchingChanged();
  void keepChanged();
  void addColumnClicked();
  void removeColumnClicked(int index);

 private:
  int px(int designPixels) const;
  QLabel* optionLabel(const QString& text);
  QCheckBox* optionCheck(const char* name, const QString& caption, bool checked);
  // Separator, quote and sheet: how the file is read.
  void addReadingOptions(QGridLayout* grid);
  // The key column strip and its Přidat button.
  void addKeyColumnOptions(QGridLayout* grid);
  // Header, UTF-8, letter case and empty values.
  void addCheckBoxes(QGridLayout* grid);
  // The three matching options and Ponechat.
  void addMatchingOptions(QGridLayout* grid);
  // Connects the controls to the panel's signals.
  void bindOptions();
  // The detection options the controls show, with the document's key columns.
  TDetectionOptions detectionOptions(const TDetectionOptions& base) const;

  double scale_ = 1.0;
  FlowLayout* flow_ = nullptr;  // the check boxes and Ponechat
  QComboBox* cbSep_ = nullptr;
  QLabel* lbQuote_ = nullptr;
  QComboBox* cbQuote_ = nullptr;
  // "1 – Adresy", …; each item's data is the sheet's number.
  QComboBox* cbSheet_ = nullptr;
  KeyColumnStrip* pDups_ = nullptr;
  QLabel* lbDups_ = nullptr;
  QPushButton* sbAddCol_ = nullptr;
  QCheckBox* cbHasHeader_ = nullptr;
  QCheckBox* cbUTF8_ = nullptr;
  QCheckBox* cbIgnoreCase_ = nullptr;
  QCheckBox* cbIgnoreEmpty_ = nullptr;
  QCheckBox* cbIgnoreAccents_ = nullptr;
  QCheckBox* cbIgnoreSpacing_ = nullptr;
  QCheckBox* cbAnyWordOrder_ = nullptr;
  QCheckBox* cbTypos_ = nullptr;
  QLabel* lbKeep_ = nullptr;
  QComboBox* cbKeep_ = nullptr;
};

}  // namespace zd

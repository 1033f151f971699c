#include "app/OptionsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/FlowLayout.h"
#include "app/KeyColumnStrip.h"
#include "app/Text.h"
#include "text/TextTable.h"

namespace zd {

namespace {

const QString kDupColsHint = QStringLiteral(
    "Sloupec přidáte tlačítkem Přidat (anebo dvojklikem v tabulce).\n"
    "Sloupec odeberete kliknutím na jeho název v seznamu nebo klávesou Delete.");

}  // namespace

OptionsPanel::OptionsPanel(double scale, QWidget* parent) : QFrame(parent), scale_(scale) {
  setObjectName(QStringLiteral("pOptions"));
  // As high as its lines of options need at the width it gets: they wrap in a narrow
  // window, which stays usable on a small screen.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(px(8), px(4), px(8), px(4));
  grid->setHorizontalSpacing(px(8));
  grid->setVerticalSpacing(px(2));
  // Captions over the reading options and the key columns, then two lines of check boxes.
  addReadingOptions(grid);
  addKeyColumnOptions(grid);
  addCheckBoxes(grid);
  addMatchingOptions(grid);
  bindOptions();
  setFixedHeight(grid->heightForWidth(grid->sizeHint().width()));
}

int OptionsPanel::px(int designPixels) const { return int(std::lround(designPixels * scale_)); }

QLabel* OptionsPanel::optionLabel(const QString& text) {
  auto* l = new QLabel(text, this);
  l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  return l;
}

QCheckBox* OptionsPanel::optionCheck(const char* name, const QString& caption, bool checked) {
  auto* c = new QCheckBox(caption, this);
  c->setObjectName(QLatin1String(name));
  c->setChecked(checked);
  return c;
}

void OptionsPanel::addReadingOptions(QGridLayout* grid) {
  auto combo = [this](const char* name, const QStringList& items, int width) {
    auto* c = new QComboBox(this);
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
  lbQuote_ = optionLabel(QStringLiteral("&Uvození:"));
  lbQuote_->setObjectName(QStringLiteral("lbQuote"));
  cbQuote_ = combo("cbQuote", {QStringLiteral("\""), QStringLiteral("'")}, 58);
  cbSheet_ = new QComboBox(this);
  cbSheet_->setObjectName(QStringLiteral("cbSheet"));
  cbSheet_->setFixedWidth(px(120));
  cbSheet_->setEnabled(false);

  QLabel* separator = optionLabel(QStringLiteral("&Oddělovač:"));
  separator->setBuddy(cbSep_);
  lbQuote_->setBuddy(cbQuote_);
  QLabel* sheet = optionLabel(QStringLiteral("&List:"));
  sheet->setBuddy(cbSheet_);
  grid->addWidget(separator, 0, 0);
  grid->addWidget(lbQuote_, 0, 1);
  grid->addWidget(sheet, 0, 2);
  grid->addWidget(cbSep_, 1, 0);
  grid->addWidget(cbQuote_, 1, 1);
  grid->addWidget(cbSheet_, 1, 2);
}

void OptionsPanel::addKeyColumnOptions(QGridLayout* grid) {
  pDups_ = new KeyColumnStrip(QSize(px(96), px(19)), QSize(px(12), px(19)), kDupColsHint, this);
  pDups_->setFixedHeight(cbSep_->sizeHint().height());
  sbAddCol_ = new QPushButton(QStringLiteral("Přid&at"), this);
  sbAddCol_->setObjectName(QStringLiteral("sbAddCol"));
  sbAddCol_->setAutoDefault(false);
  // Enter adds the column, as Space does: the button is no dialog's default.
  sbAddCol_->installEventFilter(this);
  // The last key column removed from the keyboard leaves the focus here.
  pDups_->setFocusAfterLast(sbAddCol_);
  lbDups_ = optionLabel(QStringLiteral("Zdvojk&y podle sloupců:"));
  lbDups_->setBuddy(sbAddCol_);

  grid->addWidget(lbDups_, 0, 3);
  grid->addWidget(pDups_, 1, 3);
  grid->addWidget(sbAddCol_, 1, 4);
  grid->setColumnStretch(3, 1);
}

void OptionsPanel::addCheckBoxes(QGridLayout* grid) {
  cbHasHeader_ = optionCheck("cbHasHeader", QStringLiteral("Názvy sloupců v p&rvním řádku"), true);
  cbUTF8_ = optionCheck("cbUTF8", QStringLiteral("UTF-&8"), false);
  cbIgnoreCase_ = optionCheck("cbIgnoreCase", QStringLiteral("I&gnorovat velikost písmen"), true);
  cbIgnoreCase_->setToolTip(QStringLiteral("Ignorovat velikost písmen při zjišťování duplicit"));
  cbIgnoreEmpty_ =
      optionCheck("cbIgnoreEmpty", QStringLiteral("Ignorovat záznamy s prázdný&mi sloupci"), false);

  flow_ = new FlowLayout(px(16), px(2));
  for (QCheckBox* box : {cbHasHeader_, cbUTF8_, cbIgnoreCase_, cbIgnoreEmpty_})
    flow_->addWidget(box);
  grid->addLayout(flow_, 2, 0, 1, 5);
}

void OptionsPanel::addMatchingOptions(QGridLayout* grid) {
  cbIgnoreAccents_ = optionCheck("cbIgnoreAccents", QStringLiteral("Ignorovat &diakritiku"), false);
  cbIgnoreAccents_->setToolTip(QStringLiteral("Porovnávat bez háčků a čárek: Novák = Novak"));
  cbIgnoreSpacing_ =
      optionCheck("cbIgnoreSpacing", QStringLiteral("Ignorovat mezery a &interpunkci"), false);
  cbIgnoreSpacing_->setToolTip(
      QStringLiteral("Porovnávat bez mezer a interpunkce: Praha 1 = Praha1"));
  cbAnyWordOrder_ =
      optionCheck("cbAnyWordOrder", QStringLiteral("Na pořadí slov n&ezáleží"), false);
  cbAnyWordOrder_->setToolTip(
      QStringLiteral("Porovnávat slova v libovolném pořadí: Jana Nováková = Nováková Jana"));
  cbTypos_ = optionCheck("cbTypos", QStringLiteral("&Tolerovat překlepy"), false);
  cbTypos_->setToolTip(QStringLiteral(
      "Za zdvojky považovat i hodnoty lišící se překlepem: Novák = Nowák, Masarykva = "
      "Masarykova (čísla se musí shodovat)"));
  lbKeep_ = new QLabel(QStringLiteral("Pone&chat:"), this);
  lbKeep_->setObjectName(QStringLiteral("lbKeep"));
  cbKeep_ = new QComboBox(this);
  cbKeep_->setObjectName(QStringLiteral("cbKeep"));
  // In the order of TKeep.
  cbKeep_->addItems(
      {QStringLiteral("první"), QStringLiteral("poslední"), QStringLiteral("nejúplnější")});
  cbKeep_->setToolTip(QStringLiteral(
      "Který ze stejně zapsaných záznamů skupiny zůstane neoznačený (nejúplnější: s nejvíce "
      "vyplněnými hodnotami)"));
  lbKeep_->setBuddy(cbKeep_);

  // After the two options above, whose kind they are, in the same lines, which wrap as
  // the width asks; Ponechat and its box wrap as one.
  auto* keep = new QWidget(this);
  auto* keepRow = new QHBoxLayout(keep);
  keepRow->setContentsMargins(0, 0, 0, 0);
  keepRow->setSpacing(px(4));
  keepRow->addWidget(lbKeep_);
  keepRow->addWidget(cbKeep_);
  for (QCheckBox* box : {cbIgnoreAccents_, cbIgnoreSpacing_, cbAnyWordOrder_, cbTypos_})
    flow_->addWidget(box);
  flow_->addWidget(keep);
}

void OptionsPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The window's layout does not ask for the height at a width, so the panel sets its
  // own: the lines of options wrap only when the width changes, so this settles at once.
  const int height = layout()->heightForWidth(width());
  if (height > 0 && height != this->height()) setFixedHeight(height);
}

void OptionsPanel::bindOptions() {
  // Every option that decides how the file is read: the separator and quote texts (each
  // keystroke), the sheet number and the UTF-8 box. Each of them reads the file again.
  for (QComboBox* box : {cbSep_, cbQuote_})
    connect(box, &QComboBox::editTextChanged, this, &OptionsPanel::readingChanged);
  connect(cbSheet_, &QComboBox::currentIndexChanged, this, &OptionsPanel::readingChanged);
  connect(cbUTF8_, &QCheckBox::toggled, this, &OptionsPanel::readingChanged);
  // The header option rebuilds the records from the table in memory.
  connect(cbHasHeader_, &QCheckBox::toggled, this, &OptionsPanel::headerToggled);
  // Every option that decides which keys are equal runs detection again.
  for (QCheckBox* box : {cbIgnoreCase_, cbIgnoreEmpty_, cbIgnoreAccents_, cbIgnoreSpacing_,
                         cbAnyWordOrder_, cbTypos_})
    connect(box, &QCheckBox::toggled, this, &OptionsPanel::matchingChanged);
  connect(cbKeep_, &QComboBox::currentIndexChanged, this, &OptionsPanel::keepChanged);
  connect(pDups_, &KeyColumnStrip::removeRequested, this, &OptionsPanel::removeColumnClicked);
  connect(sbAddCol_, &QPushButton::clicked, this, &OptionsPanel::addColumnClicked);
}

void OptionsPanel::pushTo(TDupDocument& doc) const {
  doc.Separator = toU16(cbSep_->currentText());
  doc.Quote = toU16(cbQuote_->currentText());
  doc.Utf8 = cbUTF8_->isChecked();
  // Without a workbook the box is empty and the document keeps its sheet.
  if (cbSheet_->currentIndex() >= 0) doc.Sheet = cbSheet_->currentData().toInt();
  doc.Detection = detectionOptions(doc.Detection);
  // The header option is handed over only with its own command, which rebuilds the
  // records: the record-to-row mapping must never change under the records.
}

TDetectionOptions OptionsPanel::detectionOptions(const TDetectionOptions& base) const {
  // The key columns are the document's: they change only by its commands.
  TDetectionOptions options = base;
  options.IgnoreCase = cbIgnoreCase_->isChecked();
  options.IgnoreEmpty = cbIgnoreEmpty_->isChecked();
  options.IgnoreAccents = cbIgnoreAccents_->isChecked();
  options.IgnoreSpacing = cbIgnoreSpacing_->isChecked();
  options.AnyWordOrder = cbAnyWordOrder_->isChecked();
  options.Typos = cbTypos_->isChecked();
  options.Keep = static_cast<TKeep>(std::max(0, cbKeep_->currentIndex()));
  return options;
}

void OptionsPanel::pullFrom(const TDupDocument& doc) {
  const TDetectionOptions& options = doc.Detection;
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
  showSeparator(doc.Separator);
  const QSignalBlocker quote(cbQuote_), utf8(cbUTF8_);
  if (cbQuote_->currentText() != toQString(doc.Quote)) cbQuote_->setEditText(toQString(doc.Quote));
  cbUTF8_->setChecked(doc.Utf8);
  setSheets(doc.SheetNames(), doc.Sheet);
}

void OptionsPanel::restoreReading(const TDupDocument& doc) {
  const QSignalBlocker sep(cbSep_), quote(cbQuote_), utf8(cbUTF8_);
  cbSep_->setEditText(toQString(doc.Separator));
  cbQuote_->setEditText(toQString(doc.Quote));
  cbUTF8_->setChecked(doc.Utf8);
  setSheets(doc.SheetNames(), doc.Sheet);
}

void OptionsPanel::setSheets(const std::vector<std::u16string>& names, int sheet) {
  QStringList items;
  for (std::size_t i = 0; i < names.size(); ++i)
    items << QStringLiteral("%1 – %2").arg(i + 1).arg(toQString(names[i]));
  const QSignalBlocker blocker(cbSheet_);
  bool same = cbSheet_->count() == items.size();
  for (int i = 0; same && i < items.size(); ++i) same = cbSheet_->itemText(i) == items[i];
  if (!same) {
    cbSheet_->clear();
    for (int i = 0; i < items.size(); ++i) cbSheet_->addItem(items[i], i + 1);
  }
  cbSheet_->setCurrentIndex(cbSheet_->findData(sheet));
  cbSheet_->setEnabled(!items.isEmpty());
}

void OptionsPanel::showSeparator(const std::u16string& separator) {
  // Opening may have found another separator in the file: the box shows it without
  // reading the file once more.
  const QString text = toQString(separator);
  if (cbSep_->currentText() == text) return;
  const QSignalBlocker blocker(cbSep_);
  const int item = cbSep_->findText(text);
  if (item >= 0) {
    cbSep_->setCurrentIndex(item);
  } else {
    cbSep_->setEditText(text);
  }
}

bool OptionsPanel::hasHeader() const { return cbHasHeader_->isChecked(); }

void OptionsPanel::setHasHeader(bool on) {
  const QSignalBlocker blocker(cbHasHeader_);
  cbHasHeader_->setChecked(on);
}

bool OptionsPanel::setKeyColumns(const QStringList& captions) {
  if (!pDups_->setCaptions(captions)) return false;
  // The caption's accelerator goes to the first key column, or to Přidat while there is
  // none.
  lbDups_->setBuddy(pDups_->buttons().empty() ? static_cast<QWidget*>(sbAddCol_)
                                              : pDups_->buttons().front());
  return true;
}

bool OptionsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sbAddCol_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == 0) {
      sbAddCol_->click();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

std::vector<QWidget*> OptionsPanel::tabOrder() const {
  // As the panel reads: the captioned boxes left to right, the key columns and Přidat
  // beside them, then the check boxes line by line.
  std::vector<QWidget*> order = {cbSep_, cbQuote_, cbSheet_};
  for (QToolButton* b : pDups_->buttons()) order.push_back(b);
  order.push_back(sbAddCol_);
  for (QWidget* w : std::initializer_list<QWidget*>{
           cbHasHeader_, cbUTF8_, cbIgnoreCase_, cbIgnoreEmpty_, cbIgnoreAccents_, cbIgnoreSpacing_,
           cbAnyWordOrder_, cbTypos_, cbKeep_})
    order.push_back(w);
  return order;
}

std::vector<QWidget*> OptionsPanel::textEdits() const {
  return {cbSep_->lineEdit(), cbQuote_->lineEdit()};
}

}  // namespace zd

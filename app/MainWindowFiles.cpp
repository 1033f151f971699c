// The file commands of the window: opening, saving, their dialogs and questions.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/OptionsPanel.h"
#include "app/Text.h"
#include "core/AppTitle.h"
#include "core/DocumentText.h"
#include "core/ErrorTexts.h"
#include "platform/plural.h"

namespace zd {

namespace {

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

}  // namespace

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
  run([&] {
    // Another file starts at its first sheet; the sheet box lists a workbook's sheets
    // only once it is open.
    const int previous = std::exchange(doc_.Sheet, 1);
    opened = doc_.OpenFile(toU16(path), true);
    if (!opened) doc_.Sheet = previous;
  });
  options_->showSeparator(doc_.Separator);
  if (!opened) return;
  overwriteConfirmed_ = false;
  addRecentFile(path);
}

bool TfrmZdvojky::maybeSaveBeforeOpening(const QString& path) {
  // A file that is not there replaces nothing: the document says so without the question.
  return !QFileInfo(path).isFile() || maybeSaveChanges();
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
  if (busy_ || doc_.RemovedCount() == 0) return;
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

}  // namespace zd

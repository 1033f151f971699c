#include "app/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "core/AppTitle.h"

namespace zd {

namespace {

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

}  // namespace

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

void showWarning(QWidget* parent, const QString& text) {
  QString message = text;
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString details;
  SplitTechnicalDetails(message, details);
  QMessageBox box(QMessageBox::Warning, QString::fromUtf16(kAppTitle), message, QMessageBox::Ok,
                  parent);
  box.setObjectName(QStringLiteral("messageBox"));
  if (!details.isEmpty()) box.setDetailedText(details);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace zd

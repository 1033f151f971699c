/*
 * Adds the help menu and builds the two windows it opens. The guide is a non-modal dialog made
 * once per main window and found again by its object name, so repeated F1 presses bring back the
 * same window. The about box is modal and puts the program's version text and Qt's runtime version
 * into its HTML.
 */
#include "app/Help.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/version.h"

namespace zd {

void addHelpMenu(QMenuBar* menuBar, QWidget* window) {
  QMenu* menu = menuBar->addMenu(QStringLiteral("Nápo&věda"));
  menu->setObjectName(QStringLiteral("miHelp"));
  // The window is the connection's context, so the lambda is disconnected when the window goes.
  QAction* guide =
      menu->addAction(QStringLiteral("&Nápověda"), window, [window] { showGuide(window); });
  guide->setObjectName(QStringLiteral("acHelp"));
  guide->setShortcut(QKeySequence::HelpContents);
  QAction* about =
      menu->addAction(QStringLiteral("&O aplikaci"), window, [window] { showAbout(window); });
  about->setObjectName(QStringLiteral("acAbout"));
}

void showGuide(QWidget* window) {
  auto* dialog = window->findChild<QDialog*>(QStringLiteral("dlgHelp"));
  if (!dialog) {
    dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("dlgHelp"));
    dialog->setWindowTitle(QStringLiteral("Zdvojky – nápověda"));
    auto* column = new QVBoxLayout(dialog);
    auto* browser = new QTextBrowser(dialog);
    browser->setObjectName(QStringLiteral("tbHelp"));
    // Links to outside pages open in the system browser instead of replacing the guide.
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl(QStringLiteral("qrc:/help/napoveda.html")));
    column->addWidget(browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Zavřít"));
    // Close only hides the dialog, so findChild finds the same one next time.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::hide);
    column->addWidget(buttons);
    const QFontMetrics metrics(dialog->font());
    // Sized from the font, about 80 average characters wide and 36 lines high, so it grows with
    // the desktop font.
    dialog->resize(metrics.averageCharWidth() * 80, metrics.height() * 36);
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void showAbout(QWidget* window) {
  // The version text is escaped because it goes into rich text; Qt's version is inserted as it is.
  const QString text = QStringLiteral(
                           "<h3>Zdvojky %1</h3>"
                           "<p>Najde v tabulkách ze souborů .csv, .txt, .dbf, .xls, .xlsx a .ods "
                           "záznamy zapsané vícekrát a odstraní je.</p>"
                           "<p>Program používá tyto knihovny, každou pod její licencí:</p><ul>"
                           "<li>Qt %2 – LGPL 3</li>"
                           "<li>ICU – licence Unicode (MIT)</li>"
                           "<li>libzip – BSD (3 body)</li>"
                           "<li>Expat – MIT</li>"
                           "<li>zlib – licence zlib</li></ul>")
                           .arg(QString::fromStdString(platform::VersionText()).toHtmlEscaped(),
                                QString::fromLatin1(qVersion()));
  QMessageBox box(QMessageBox::Information, QStringLiteral("O aplikaci Zdvojky"), text,
                  QMessageBox::Ok, window);
  box.setObjectName(QStringLiteral("aboutBox"));
  box.setTextFormat(Qt::RichText);
  // The window's icon at 64×64 pixels takes the place of the standard information icon.
  box.setIconPixmap(window->windowIcon().pixmap(64, 64));
  box.exec();
}

}  // namespace zd

/*
 * Sets up the process-wide QApplication before any window exists: it registers the icon and help
 * resources, names the program for the desktop, builds a window icon from four sizes and installs
 * Qt's Czech texts when found.
 */
#include "app/Application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

// Kept outside namespace zd because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initAppResources() {
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(help);
}

namespace zd {

void setUpApplication(QApplication& app) {
  initAppResources();
  QApplication::setApplicationName(QStringLiteral("zdvojky"));
  QApplication::setApplicationDisplayName(QString::fromUtf16(kAppTitle));
  QApplication::setDesktopFileName(QStringLiteral("cz.zdvojky.Zdvojky"));

  QIcon icon;
  for (int size : {16, 32, 48, 256})
    icon.addFile(QStringLiteral(":/icons/zdvojky-%1.png").arg(size), QSize(size, size));
  // An icon from the desktop theme wins; the bundled sizes are the fallback.
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zdvojky"), icon));

  // The whole interface is Czech whatever the user's locale, Qt's own texts included.
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_cs"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
  else
    delete translator;
}

}  // namespace zd

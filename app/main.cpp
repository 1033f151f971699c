#include <QApplication>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/startup.h"

int main(int argc, char** argv) {
  zd::platform::RestartWithHugePages(argv);
  QApplication app(argc, argv);
  zd::setUpApplication(app);
  // Only the first argument counts; a file manager's "Open with" passes one file.
  const QStringList args = QApplication::arguments();
  zd::TfrmZdvojky window(args.size() > 1 ? args.at(1) : QString());
  window.show();
  return QApplication::exec();
}

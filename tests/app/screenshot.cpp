// Opens a file in the window, makes the given column a key column (which switches the
// duplicate display on) and saves a picture of the window, as on a first start (no
// settings of earlier runs are read or written). With "min" the window is shrunk to its
// smallest size first. It prints where the window and its menu bar are on the screen.
//   app_screenshot FILE OUT.png [KEY_COLUMN [min]]

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zd::setUpApplication(app);
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  const QStringList args = QApplication::arguments();
  if (args.size() < 3) {
    std::fputs("usage: app_screenshot FILE OUT.png [KEY_COLUMN]\n", stderr);
    return 2;
  }
  const int keyColumn = args.size() > 3 ? args.at(3).toInt() : 2;
  const bool smallest = args.size() > 4 && args.at(4) == QLatin1String("min");
  zd::TfrmZdvojky window(args.at(1));
  if (smallest) window.resize(window.minimumSizeHint());
  window.show();

  QElapsedTimer wait;
  wait.start();
  while (window.document().Records().empty() && wait.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);

  zd::RecordView* view = window.table();
  if (view->model()->rowCount() > 0 && keyColumn < view->model()->columnCount()) {
    view->setCurrentIndex(view->model()->index(0, keyColumn));
    window.sbAddColClick();
  }
  view->setFocus();
  QTimer::singleShot(300, [&] {
    const QRect frame = window.frameGeometry();
    const QRect menu(window.menuBar()->mapToGlobal(QPoint(0, 0)), window.menuBar()->size());
    const QRect screen = window.screen()->availableGeometry();
    std::printf("screen %dx%d+%d+%d window %dx%d+%d+%d menu bar %dx%d+%d+%d\n", screen.width(),
                screen.height(), screen.x(), screen.y(), frame.width(), frame.height(), frame.x(),
                frame.y(), menu.width(), menu.height(), menu.x(), menu.y());
    const bool saved = window.grab().save(args.at(2));
    QApplication::exit(saved ? 0 : 1);
  });
  return QApplication::exec();
}

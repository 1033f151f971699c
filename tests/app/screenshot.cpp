// Opens a file in the window, makes the given column a key column (which switches the
// duplicate display on) and saves a picture of the window.
//   app_screenshot FILE OUT.png [KEY_COLUMN]

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zd::setUpApplication(app);
  const QStringList args = QApplication::arguments();
  if (args.size() < 3) {
    std::fputs("usage: app_screenshot FILE OUT.png [KEY_COLUMN]\n", stderr);
    return 2;
  }
  const int keyColumn = args.size() > 3 ? args.at(3).toInt() : 2;
  zd::TfrmZdvojky window(args.at(1));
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
    const bool saved = window.grab().save(args.at(2));
    QApplication::exit(saved ? 0 : 1);
  });
  return QApplication::exec();
}

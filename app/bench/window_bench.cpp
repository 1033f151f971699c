// Times the window over the generated address list: how long the grid takes to show the
// document once it is filled, how long a scroll step takes, and how long switching the
// duplicate display on or off takes beyond the detection itself, and how long switching
// the group order on or off takes with (nearly) every record in a group on show.
//   window_bench [RECORDS] [FILE]
// Run it under Xvfb (xvfb-run -a window_bench) for figures with a real display server.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "AddressGenerator.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"

namespace {

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The window with the time from the outermost EndUpdate (the document is filled) until
// the grid has painted what it shows.
class TimedWindow : public zd::TfrmZdvojky {
 public:
  std::vector<double> shows;

 protected:
  void BeginUpdate() override {
    ++depth_;
    TfrmZdvojky::BeginUpdate();
  }
  void EndUpdate() override {
    const bool outermost = --depth_ == 0;
    QElapsedTimer t;
    t.start();
    TfrmZdvojky::EndUpdate();
    if (!outermost) return;
    table()->viewport()->repaint();
    shows.push_back(ms(t));
  }

 private:
  int depth_ = 0;
};

}  // namespace

// One measuring script, step after step as a user goes (open, scroll, a key column, the
// display off and on, the group order); split up, it would only scatter its timings.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zd::setUpApplication(app);
  // A measuring run leaves the user's recent files and window size alone.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  const QStringList args = QApplication::arguments();
  const std::size_t records = args.size() > 1 ? args.at(1).toULongLong() : 1000000;
  const std::string path =
      args.size() > 2 ? args.at(2).toStdString() : "/tmp/zdvojky_window_bench.csv";
  if (args.size() <= 2 && !zd::bench::WriteAddressFile(path.c_str(), records)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }

  TimedWindow window;
  window.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);

  QElapsedTimer t;
  t.start();
  window.openFile(QString::fromStdString(path));
  const double open = ms(t);
  std::printf("records: %zu, rows shown: %d\n", window.document().Records().size(),
              window.model()->rowCount());
  std::printf("open (read, parse, fill, show): %8.1f ms\n", open);
  std::printf("  shown after the document was filled: %8.1f ms (model reset, widgets, paint)\n",
              window.shows.back());

  // Scrolling: page steps and long jumps, each painted at once.
  zd::RecordView* view = window.table();
  QScrollBar* bar = view->verticalScrollBar();
  std::vector<double> steps;
  for (int i = 0; i < 200; ++i) {
    t.restart();
    bar->setValue(i < 100 ? bar->value() + bar->pageStep()
                          : int((std::int64_t(bar->maximum()) * (i * 37 % 100)) / 100));
    view->viewport()->repaint();
    steps.push_back(ms(t));
  }
  std::sort(steps.begin(), steps.end());
  std::printf("scroll step with paint: median %6.2f ms, worst %6.2f ms\n", steps[steps.size() / 2],
              steps.back());

  // The e-mail column (value 6) becomes the key column: detection, display on.
  bar->setValue(0);
  view->setCurrentIndex(window.model()->index(0, 7));
  t.restart();
  window.sbAddColClick();
  const double on = ms(t);
  std::printf(
      "duplicate display on (add key column): %8.1f ms total, repaint after "
      "detection %6.1f ms, %d rows shown\n",
      on, window.shows.back(), window.model()->rowCount());
  for (int round = 0; round < 2; ++round) {
    const char* names[2] = {"off", "on"};
    for (int k = 0; k < 2; ++k) {
      t.restart();
      window.acDupExecute();
      std::printf(
          "duplicate display %-3s (Ctrl+D): %8.1f ms total, repaint after detection "
          "%6.1f ms, %d rows shown\n",
          names[k], ms(t), window.shows.back(), window.model()->rowCount());
    }
  }

  // The town (value 4) as the only key column: nearly every record is in a group.
  window.btnDupColsButtonClicked(0);
  view->setCurrentIndex(window.model()->index(0, 5));
  window.sbAddColClick();
  QAction* groupOrder = window.findChild<QAction*>(QStringLiteral("acGroupOrder"));
  std::vector<double> switches;
  bool grouped = true;
  for (int k = 0; k < 6; ++k) {
    t.restart();
    groupOrder->trigger();
    view->viewport()->repaint();
    switches.push_back(ms(t));
    if (k % 2 == 0) grouped = grouped && window.model()->groupColumn() > 0;
  }
  if (!grouped) std::printf("the group order did not show the groups\n");
  std::sort(switches.begin(), switches.end());
  std::printf("group order on or off, %d rows shown: median %6.1f ms, worst %6.1f ms\n",
              window.model()->rowCount(), switches[switches.size() / 2], switches.back());
  return 0;
}

// What the window keeps between runs: recent files, size and place, column widths.

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/Text.h"

namespace zd {

namespace {

// The recent files menu keeps this many.
constexpr int kRecentFiles = 8;
// Widths remembered for at most this many column names.
constexpr int kRememberedWidths = 500;

const QString kRecentFilesKey = QStringLiteral("recentFiles");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kColumnWidthsKey = QStringLiteral("window/columnWidths");

QSettings userSettings() { return QSettings(QStringLiteral("zdvojky"), QStringLiteral("zdvojky")); }

}  // namespace

void TfrmZdvojky::addRecentFile(const QString& path) {
  recentFiles_.removeAll(path);
  recentFiles_.prepend(path);
  while (recentFiles_.size() > kRecentFiles) recentFiles_.removeLast();
  userSettings().setValue(kRecentFilesKey, recentFiles_);
  rebuildRecentMenu();
}

void TfrmZdvojky::rebuildRecentMenu() {
  miRecent_->clear();
  for (int i = 0; i < recentFiles_.size(); ++i) {
    const QString path = recentFiles_[i];
    QString caption = path;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* item = miRecent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(caption));
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] {
      if (busy_ || !maybeSaveBeforeOpening(path)) return;
      openFile(path);
      if (!QFileInfo::exists(path)) {
        // Gone since: the document said so; the list forgets it.
        recentFiles_.removeAll(path);
        userSettings().setValue(kRecentFilesKey, recentFiles_);
        rebuildRecentMenu();
      }
    });
  }
  miRecent_->menuAction()->setEnabled(!recentFiles_.isEmpty());
}

void TfrmZdvojky::rememberColumnWidth(int column, int width) {
  if (column <= 0 || std::size_t(column) >= doc_.Columns().size()) return;
  const QString name = toQString(doc_.Columns()[std::size_t(column)].Text);
  if (!rememberedWidths_.contains(name) && rememberedWidths_.size() >= kRememberedWidths)
    rememberedWidths_.erase(rememberedWidths_.begin());
  rememberedWidths_.insert(name, width);
}

void TfrmZdvojky::restoreSettings() {
  QSettings settings = userSettings();
  recentFiles_ = settings.value(kRecentFilesKey).toStringList();
  while (recentFiles_.size() > kRecentFiles) recentFiles_.removeLast();
  rebuildRecentMenu();
  const QVariantMap widths = settings.value(kColumnWidthsKey).toMap();
  for (auto it = widths.begin(); it != widths.end(); ++it) {
    const int width = it.value().toInt();
    if (width > 0 && rememberedWidths_.size() < kRememberedWidths)
      rememberedWidths_.insert(it.key(), width);
  }
  const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
  if (geometry.isEmpty() || !restoreGeometry(geometry)) fitToScreen();
}

void TfrmZdvojky::saveSettings() {
  QSettings settings = userSettings();
  settings.setValue(kGeometryKey, saveGeometry());
  QVariantMap widths;
  for (auto it = rememberedWidths_.begin(); it != rememberedWidths_.end(); ++it)
    widths.insert(it.key(), it.value());
  settings.setValue(kColumnWidthsKey, widths);
  settings.setValue(kRecentFilesKey, recentFiles_);
}

void TfrmZdvojky::fitToScreen() {
  // The design's client area excludes the menu bar.
  QSize size(px(714), px(533) + menuBar()->sizeHint().height());
  const QScreen* s = screen();
  if (!s) {
    resize(size);
    return;
  }
  // The window manager's frame is not known before the window is shown: room is left
  // for a title bar and borders, so that the title and the menu bar stay on screen.
  const QRect available = s->availableGeometry();
  const int titleBar = std::max(px(30), style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
  const QSize frame(px(8), titleBar + px(4));
  size = size.boundedTo(available.size() - frame).expandedTo(minimumSizeHint());
  resize(size);
  move(available.x() + std::max(0, (available.width() - size.width() - frame.width()) / 2),
       available.y() + std::max(0, (available.height() - size.height() - frame.height()) / 2));
}

}  // namespace zd

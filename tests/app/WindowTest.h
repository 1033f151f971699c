#pragma once
// What the window's Qt tests share: a small table of people, settings kept away from the
// user who runs the tests, a window opened on a file, and a script that answers the modal
// dialogs the window opens.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/RecordModel.h"
#include "app/RecordView.h"
#include "platform/settings.h"

namespace zd::test {

// Surnames: Novák three times (once in small letters), the rest unique. First names: Jan
// three times (once in small letters), Petr twice.
inline constexpr char kPeople[] =
    "\xEF\xBB\xBF"
    "Jméno;Příjmení;Obec\r\n"
    "Jan;Novák;Praha\r\n"
    "Petr;Svoboda;Brno\r\n"
    "Jan;Novák;Praha\r\n"
    "Eva;Dvořáková;Plzeň\r\n"
    "jan;novák;Praha\r\n"
    "Petr;Černý;Ostrava\r\n";
inline constexpr int kPeopleRecords = 6;
inline constexpr int kFirstName = 1;
inline constexpr int kSurname = 2;

// Answers the modal dialogs that come up, one step per dialog, in the order they come,
// nested ones included (a file dialog's own question comes up inside its accept()). A
// step does what the user would and returns what was wrong, or nothing. A dialog that no
// step expects, a step that fails and a dialog that stays open after its step are closed
// and reported, so that a test fails instead of waiting for ever.
class DialogScript : public QObject {
 public:
  using Step = std::function<QString(QWidget*)>;

  explicit DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(kTickMs);
  }

  bool done() const { return next_ == steps_.size() && failures_.isEmpty(); }
  // Waits until every step has run; false, with report() saying why, when one failed,
  // when a dialog came that no step expected, or when the time ran out.
  bool finish(int timeoutMs = 10000) {
    const bool ended = QTest::qWaitFor(
        [this] { return next_ == steps_.size() || !failures_.isEmpty(); }, timeoutMs);
    if (!ended)
      failures_ << QStringLiteral("step %1 of %2 never ran").arg(next_ + 1).arg(steps_.size());
    return done();
  }
  QString report() const { return failures_.join(QStringLiteral("; ")); }

 private:
  // A step's dialog may stay up for a moment (a queued accept, a nested question); five
  // seconds is far beyond that.
  static constexpr int kTickMs = 20;
  static constexpr int kPatienceTicks = 250;

  void tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (std::find(answered_.begin(), answered_.end(), modal) != answered_.end()) {
      if (++waited_ > kPatienceTicks) fail(modal, QStringLiteral("still open after its step"));
      return;
    }
    answered_.push_back(modal);
    waited_ = 0;
    if (next_ >= steps_.size()) {
      fail(modal, QStringLiteral("not expected"));
      return;
    }
    const QString error = steps_[next_++](modal);
    if (!error.isEmpty()) fail(modal, error);
  }

  void fail(QWidget* modal, const QString& why) {
    QString what = QString::fromLatin1(modal->metaObject()->className());
    if (auto* box = qobject_cast<QMessageBox*>(modal))
      what += QStringLiteral(" „%1“").arg(box->text());
    failures_ << what + QStringLiteral(": ") + why;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<QPointer<QWidget>> answered_;
  int waited_ = 0;
  QStringList failures_;
  QTimer timer_;
};

// What a message box showed.
struct BoxSeen {
  QString title;
  QString text;
  QStringList buttons;  // captions without their & marks, in the platform's order
};

inline QString buttonCaption(const QAbstractButton* b) {
  return b->text().remove(QLatin1Char('&'));
}

// A message box step: keeps what the box shows, then presses the button with the caption.
inline DialogScript::Step press(const QString& caption, BoxSeen* seen = nullptr) {
  return [=](QWidget* w) -> QString {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return QStringLiteral("expected a message box");
    if (seen) {
      *seen = {box->windowTitle(), box->text(), {}};
      for (QAbstractButton* b : box->buttons()) seen->buttons << buttonCaption(b);
    }
    for (QAbstractButton* b : box->buttons()) {
      if (buttonCaption(b) == caption) {
        b->click();
        return {};
      }
    }
    return QStringLiteral("no button ") + caption;
  };
}

// The same for a box whose buttons are standard ones (Qt's own questions).
inline DialogScript::Step press(QMessageBox::StandardButton button, BoxSeen* seen = nullptr) {
  return [=](QWidget* w) -> QString {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return QStringLiteral("expected a message box");
    QAbstractButton* b = box->button(button);
    if (!b) return QStringLiteral("no such standard button");
    return press(buttonCaption(b), seen)(w);
  };
}

// A file dialog step: the file type number `type` (unless negative) and the file, then
// accept. `shownType`, when given, receives the number of the type the dialog came up
// with.
inline DialogScript::Step saveAs(const QString& path, int type = -1, int* shownType = nullptr) {
  return [=](QWidget* w) -> QString {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) return QStringLiteral("expected a file dialog");
    const QStringList types = dialog->nameFilters();
    if (shownType) {
      // With the details hidden the dialog reports the shown text, without the patterns.
      *shownType = -1;
      for (int i = 0; i < types.size(); ++i)
        if (types[i] == dialog->selectedNameFilter() ||
            types[i].startsWith(dialog->selectedNameFilter() + QStringLiteral(" (")))
          *shownType = i;
    }
    if (type >= types.size()) return QStringLiteral("no file type %1").arg(type);
    if (type >= 0) dialog->selectNameFilter(types[type]);
    // Once the dialog is active its name field has the focus, and selectFile leaves a
    // focused field as it is: the dialog would then accept the name it suggested.
    if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
    dialog->selectFile(path);
    if (dialog->selectedFiles() != QStringList{path})
      return QStringLiteral("the dialog took ") + dialog->selectedFiles().join(QLatin1Char(' '));
    // Queued: accept() may ask its own question, which this script answers next.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return {};
  };
}

// The set-up the window tests share: the application as the program sets it up, settings
// in a folder of their own, a folder for files and the people table in it.
class WindowTest : public QObject {
 protected:
  // From initTestCase. The window is Czech and so are its tests' settings, whatever the
  // locale of the machine: counts, collation and the ANSI code page (1250) follow them.
  void setUpWindowTests() {
    zd::platform::SetCurrentSettings(zd::platform::SettingsForLocale("cs_CZ.UTF-8"));
    // The window keeps recent files, its size and column widths between runs; not in the
    // settings of the user who runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(settingsDir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    zd::setUpApplication(*qApp);
    QVERIFY(dir_.isValid());
    peoplePath_ = write(QStringLiteral("lidé.csv"), QByteArray(kPeople, sizeof kPeople - 1));
  }

  // A window on the file (none: an empty window), shown, with the file read.
  void openWindow(const QString& path) {
    window_ = std::make_unique<TfrmZdvojky>(path);
    new QAbstractItemModelTester(
        window_->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    if (!path.isEmpty() && QFile::exists(path)) QTRY_VERIFY(window_->document().HasFile());
  }

  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
  }

  QModelIndex index(int row, int column) const { return window_->model()->index(row, column); }
  QPoint cellCenter(int row, int column) const {
    return window_->table()->visualRect(index(row, column)).center();
  }
  // A user's double-click: press, release, then the second press.
  void doubleClick(int row, int column) {
    QWidget* viewport = window_->table()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCenter(row, column));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cellCenter(row, column));
  }
  // A right click at `at` of `target` (the grid's viewport or its row numbers') and the
  // context menu it opens, in which the item named `action` is chosen with the keyboard
  // (nothing: the menu is only looked at and closed). The menu's items by name, "-" for a
  // separator, and their enabled and checked states as "e"/"c" after a colon.
  QStringList chooseFromContextMenu(QWidget* target, QPoint at, const char* action = nullptr) {
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    // The menu is looked for from its own event loop; on a busy machine it may not be up
    // at the first look, and giving up then would leave it open with the test waiting.
    // The look keeps its own state, so a look after this returns finds nothing to touch.
    auto look = std::make_shared<MenuLook>();
    look->action = action;
    look->target = target;
    QTimer::singleShot(0, target, [look] { LookForMenu(look); });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    look->over = true;
    return look->seen;
  }
  struct MenuLook {
    const char* action = nullptr;
    QWidget* target = nullptr;
    QStringList seen;
    bool over = false;  // the menu's event loop has ended: stop looking
  };
  static void LookForMenu(const std::shared_ptr<MenuLook>& look) {
    if (look->over) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      QTimer::singleShot(10, look->target, [look] { LookForMenu(look); });
      return;
    }
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) {
        look->seen << QStringLiteral("-");
        continue;
      }
      look->seen << a->objectName() + QLatin1Char(':') +
                        (a->isEnabled() ? QStringLiteral("e") : QString()) +
                        (a->isChecked() ? QStringLiteral("c") : QString());
      if (look->action && a->objectName() == QLatin1String(look->action)) menu->setActiveAction(a);
    }
    if (look->action)
      QTest::keyClick(menu, Qt::Key_Return);
    else
      menu->close();
  }

  template <class T>
  T* child(const char* name) const {
    T* found = window_->findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no child %s", name);
    return found;
  }

  QTemporaryDir dir_;
  QTemporaryDir settingsDir_;
  QString peoplePath_;
  std::unique_ptr<TfrmZdvojky> window_;
};

}  // namespace zd::test

#pragma once
// The strip of key column buttons in the options panel: one button per key column, in the
// order they were added, each asking to remove its column when clicked.
//
// The strip is one line high with no room for a scroll bar, so when its buttons do not fit
// it scrolls sideways under arrows that show only then, under the mouse wheel, and to
// whichever button takes the focus.

#include <QFrame>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QHBoxLayout;
class QKeyEvent;
class QScrollArea;
class QToolButton;

namespace zd {

class KeyColumnStrip : public QFrame {
  Q_OBJECT

 public:
  // `button` is the size of one key column button, `arrow` that of a scroll arrow; `hint`
  // is the tooltip of the strip and its buttons.
  KeyColumnStrip(QSize button, QSize arrow, const QString& hint, QWidget* parent = nullptr);

  // Shows a button for each caption. Nothing changes when these are the captions shown;
  // when captions were added, the last button is scrolled into view. True when the
  // buttons were made anew.
  bool setCaptions(const QStringList& captions);
  // Where the focus goes when the last button is removed from the keyboard.
  void setFocusAfterLast(QWidget* widget) { focusAfterLast_ = widget; }
  // The buttons, in the order of the captions (for the window's keyboard order).
  const std::vector<QToolButton*>& buttons() const { return buttons_; }

 signals:
  // The button of the caption at `index` was clicked.
  void removeRequested(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* makeArrow(const char* name, Qt::ArrowType type);
  void updateArrows();
  // Delete removes the focused button's column, the arrows move between buttons. True
  // when the key was taken.
  bool keyPressed(QToolButton* button, const QKeyEvent& event);
  // One press of an arrow moves by one button.
  void scrollByButtons(int count);

  QSize buttonSize_;
  QString hint_;
  QStringList captions_;
  QToolButton* left_ = nullptr;
  QToolButton* right_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* strip_ = nullptr;  // the buttons' row inside the scroll area
  QHBoxLayout* stripLayout_ = nullptr;
  std::vector<QToolButton*> buttons_;
  QWidget* focusAfterLast_ = nullptr;
  // The button to focus once the captions come back after Delete removed one.
  std::optional<int> refocus_;
};

}  // namespace zd

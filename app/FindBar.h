#pragma once
// The find bar under the grid: a text to look for in the shown records, the next and the
// previous match, and a word when there is none. It only asks; the grid does the looking.

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zd {

class FindBar : public QFrame {
  Q_OBJECT

 public:
  explicit FindBar(QWidget* parent = nullptr);

  QString text() const;
  // Shows the bar with the text selected, ready to be typed over.
  void open();
  // "Nenalezeno" beside the text, or nothing.
  void setNotFound(bool notFound);
  bool notFound() const;

 signals:
  void findNext();
  void findPrevious();
  // The bar was closed (Esc or its button); the grid takes the focus back.
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* edit_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace zd

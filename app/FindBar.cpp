/*
 * Builds the find bar's row: a labelled line edit, next and previous buttons, a status label and a
 * close button. Enter, Shift+Enter, the buttons and Esc become the bar's findNext, findPrevious
 * and closed signals. The bar never searches itself; it passes the requests on and shows the "not
 * found" word it is told to show. It starts hidden, and open() reveals it with the text selected.
 */
#include "app/FindBar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zd {

FindBar::FindBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("pFind"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  // The & makes Alt+J move the focus to the buddy edit set below.
  auto* label = new QLabel(QStringLiteral("Na&jít:"), this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("edFind"));
  edit_->setClearButtonEnabled(true);
  edit_->setToolTip(
      QStringLiteral("Hledá v zobrazených záznamech bez ohledu na velikost písmen "
                     "a diakritiku"));
  label->setBuddy(edit_);
  auto button = [this, row](const char* name, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
  };
  row->addWidget(label);
  row->addWidget(edit_, 1);
  QToolButton* next = button("btnFindNext", QStringLiteral("Další"), QStringLiteral("Další (F3)"));
  QToolButton* previous = button("btnFindPrevious", QStringLiteral("Předchozí"),
                                 QStringLiteral("Předchozí (Shift+F3)"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("lbFindStatus"));
  row->addWidget(status_);
  row->addStretch(0);
  QToolButton* close =
      button("btnFindClose", QStringLiteral("Zavřít"), QStringLiteral("Zavřít (Esc)"));

  connect(edit_, &QLineEdit::returnPressed, this, [this] {
    // Shift+Enter goes back, as in the dialogs people know.
    if (QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier))
      emit findPrevious();
    else
      emit findNext();
  });
  // Typing clears the old "not found" word, which belonged to the previous text.
  connect(edit_, &QLineEdit::textEdited, this, [this] { setNotFound(false); });
  connect(next, &QToolButton::clicked, this, &FindBar::findNext);
  connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
  connect(close, &QToolButton::clicked, this, [this] {
    hide();
    emit closed();
  });
  hide();
}

QString FindBar::text() const { return edit_->text(); }

void FindBar::open() {
  show();
  edit_->setFocus(Qt::ShortcutFocusReason);
  edit_->selectAll();
}

void FindBar::setNotFound(bool notFound) {
  status_->setText(notFound ? QStringLiteral("Nenalezeno") : QString());
}

// The status label is the only place the state is kept: any text in it means not found.
bool FindBar::notFound() const { return !status_->text().isEmpty(); }

void FindBar::keyPressEvent(QKeyEvent* event) {
  // Esc that reaches the frame closes the bar just as the close button does; other keys go on to
  // QFrame.
  if (event->key() == Qt::Key_Escape) {
    hide();
    emit closed();
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace zd

#include "app/KeyColumnStrip.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace zd {

namespace {

// Between two buttons.
constexpr int kSpacing = 1;

}  // namespace

KeyColumnStrip::KeyColumnStrip(QSize button, QSize arrow, const QString& hint, QWidget* parent)
    : QFrame(parent), buttonSize_(button), hint_(hint) {
  setObjectName(QStringLiteral("pDups"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setToolTip(hint_);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(0);

  left_ = makeArrow("sbDupColsLeft", Qt::LeftArrow);
  right_ = makeArrow("sbDupColsRight", Qt::RightArrow);
  left_->setFixedSize(arrow);
  right_->setFixedSize(arrow);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("sbxDupCols"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->viewport()->installEventFilter(this);
  // The buttons take the focus; the area around them is no stop of its own.
  scroll_->setFocusPolicy(Qt::NoFocus);
  strip_ = new QWidget();
  strip_->setObjectName(QStringLiteral("btnDupCols"));
  strip_->setToolTip(hint_);
  strip_->setAutoFillBackground(false);
  // The buttons keep their height even where the line is a little lower, as they always
  // have; only the width may call for scrolling.
  strip_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  stripLayout_ = new QHBoxLayout(strip_);
  stripLayout_->setContentsMargins(0, 0, 0, 0);
  stripLayout_->setSpacing(kSpacing);
  stripLayout_->addStretch(1);
  scroll_->setWidget(strip_);
  row->addWidget(left_);
  row->addWidget(scroll_);
  row->addWidget(right_);

  QScrollBar* sideways = scroll_->horizontalScrollBar();
  connect(sideways, &QScrollBar::rangeChanged, this, &KeyColumnStrip::updateArrows);
  connect(sideways, &QScrollBar::valueChanged, this, &KeyColumnStrip::updateArrows);
  connect(left_, &QToolButton::clicked, this, [this] { scrollByButtons(-1); });
  connect(right_, &QToolButton::clicked, this, [this] { scrollByButtons(1); });
}

QToolButton* KeyColumnStrip::makeArrow(const char* name, Qt::ArrowType type) {
  auto* b = new QToolButton(this);
  b->setObjectName(QLatin1String(name));
  b->setArrowType(type);
  b->setAutoRaise(true);
  b->setAutoRepeat(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->hide();
  return b;
}

void KeyColumnStrip::updateArrows() {
  const QScrollBar* sideways = scroll_->horizontalScrollBar();
  const bool overflow = sideways->maximum() > sideways->minimum();
  left_->setVisible(overflow);
  right_->setVisible(overflow);
  left_->setEnabled(sideways->value() > sideways->minimum());
  right_->setEnabled(sideways->value() < sideways->maximum());
}

void KeyColumnStrip::scrollByButtons(int count) {
  QScrollBar* sideways = scroll_->horizontalScrollBar();
  sideways->setValue(sideways->value() + count * (buttonSize_.width() + kSpacing));
}

bool KeyColumnStrip::setCaptions(const QStringList& captions) {
  if (captions == captions_) return false;
  const bool added = captions.size() > captions_.size();
  captions_ = captions;

  for (QToolButton* b : buttons_) {
    stripLayout_->removeWidget(b);
    b->hide();
    b->setParent(nullptr);
    b->deleteLater();  // may be the button whose click is being handled
  }
  buttons_.clear();
  for (int i = 0; i < captions_.size(); ++i) {
    auto* b = new QToolButton(strip_);
    b->setAutoRaise(true);
    b->setFixedSize(buttonSize_);
    b->setText(b->fontMetrics().elidedText(captions_[i], Qt::ElideRight, buttonSize_.width() - 8));
    b->setToolTip(hint_);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAccessibleName(captions_[i]);
    b->installEventFilter(this);
    connect(b, &QToolButton::clicked, this, [this, i] { emit removeRequested(i); });
    stripLayout_->insertWidget(i, b);
    buttons_.push_back(b);
  }
  if (const std::optional<int> index = std::exchange(refocus_, std::nullopt)) {
    if (!buttons_.empty())
      buttons_[std::size_t(std::min<int>(*index, int(buttons_.size()) - 1))]->setFocus(
          Qt::OtherFocusReason);
    else if (focusAfterLast_)
      focusAfterLast_->setFocus(Qt::OtherFocusReason);
  }
  if (added && !buttons_.empty()) {
    // The layout would show the new buttons and size the strip only later; doing both now
    // sets the scroll range, so the newest button can be brought into view at once.
    for (QToolButton* b : buttons_) b->show();
    strip_->adjustSize();
    scroll_->ensureWidgetVisible(buttons_.back(), 0, 0);
  }
  return true;
}

bool KeyColumnStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->parent() == strip_) {
    if (keyPressed(static_cast<QToolButton*>(watched), *static_cast<QKeyEvent*>(event)))
      return true;
  } else if (event->type() == QEvent::FocusIn && watched->parent() == strip_) {
    // Tabbing to a button scrolled out of view brings it back.
    scroll_->ensureWidgetVisible(static_cast<QWidget*>(watched), 0, 0);
  } else if (event->type() == QEvent::Wheel && watched == scroll_->viewport()) {
    // The strip only scrolls sideways, so an ordinary wheel turn scrolls it that way.
    QCoreApplication::sendEvent(scroll_->horizontalScrollBar(), event);
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

bool KeyColumnStrip::keyPressed(QToolButton* button, const QKeyEvent& event) {
  const auto it = std::find(buttons_.begin(), buttons_.end(), button);
  if (it == buttons_.end() || (event.modifiers() & ~Qt::KeypadModifier) != 0) return false;
  const int index = int(it - buttons_.begin());
  switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      // The neighbour takes the focus once the buttons are made anew.
      refocus_ = index;
      emit removeRequested(index);
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int next = index + (event.key() == Qt::Key_Left ? -1 : 1);
      if (next >= 0 && next < int(buttons_.size()))
        buttons_[std::size_t(next)]->setFocus(Qt::TabFocusReason);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zd

#include "app/RecordView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/RecordModel.h"
#include "app/TypoDelegate.h"

namespace zd {

namespace {

void setUpTable(QTableView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setShowGrid(true);
  view->setWordWrap(false);
  view->setSortingEnabled(false);
  view->setTabKeyNavigation(false);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setContextMenuPolicy(Qt::CustomContextMenu);

  QHeaderView* h = view->horizontalHeader();
  h->setSectionsMovable(false);
  h->setSectionsClickable(true);
  h->setHighlightSections(false);
  h->setSortIndicatorShown(false);
  h->setSortIndicatorClearable(true);
  h->setSectionResizeMode(QHeaderView::Interactive);
  h->setStretchLastSection(false);
  h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  h->setTextElideMode(Qt::ElideRight);

  QHeaderView* v = view->verticalHeader();
  v->setVisible(false);
  v->setSectionResizeMode(QHeaderView::Fixed);
}

// Only the left button double-clicks: a second quick right click opens the menu again
// and must not add a key column. Qt reports a second press of any button as a
// double-click, so that press is turned back into a plain one.
QMouseEvent asPress(const QMouseEvent* doubleClick) {
  return QMouseEvent(QEvent::MouseButtonPress, doubleClick->position(),
                     doubleClick->scenePosition(), doubleClick->globalPosition(),
                     doubleClick->button(), doubleClick->buttons(), doubleClick->modifiers(),
                     doubleClick->pointingDevice());
}

// Draws a frame round the focused cell inside the selected row, also while the keyboard
// focus is elsewhere: "Přidat" and a double-click take that cell's column, so the user
// must see which one it is. Look-alikes' slips are highlighted beneath it.
class FocusFrameDelegate : public TypoDelegate {
 public:
  explicit FocusFrameDelegate(QAbstractItemView* view) : TypoDelegate(view), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;  // the style's own dotted frame is too faint
    TypoDelegate::paint(painter, plain, index);
    if (index.column() == 0 || index != view_->currentIndex()) return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    QPen pen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Highlight));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5));
    painter->restore();
  }

 private:
  QAbstractItemView* view_;
};

}  // namespace

RecordView::RecordView(QWidget* parent) : QTableView(parent) {
  setUpTable(this);
  setItemDelegate(new FocusFrameDelegate(this));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  // The row-number column is drawn twice: in this view, where it scrolls away, and in an
  // overlay of the same width laid over the left edge, which never scrolls sideways.
  fixed_ = new QTableView(this);
  setUpTable(fixed_);
  fixed_->setObjectName(QStringLiteral("vstTableFixed"));
  fixed_->setFocusPolicy(Qt::NoFocus);
  fixed_->setFrameShape(QFrame::NoFrame);
  fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fixed_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  fixed_->viewport()->installEventFilter(this);
  viewport()->stackUnder(fixed_);
  // The overlay shares the cursor: left to itself it would scroll sideways to a cursor
  // in a column it hides (End), and draw the row numbers shifted over the first values
  // when Home brings the grid back.
  fixed_->setAutoScroll(false);
  connect(fixed_->horizontalScrollBar(), &QScrollBar::valueChanged, fixed_, [this](int value) {
    if (value != 0) fixed_->horizontalScrollBar()->setValue(0);
  });

  connect(verticalScrollBar(), &QScrollBar::valueChanged, fixed_->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(fixed_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
          &QScrollBar::setValue);
  connect(fixed_, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { emit contextMenuRequested(viewport()->mapToGlobal(pos)); });
  connect(fixed_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    emit contextMenuRequested(fixed_->viewport()->mapToGlobal(pos));
  });
  applyMetrics();
}

void RecordView::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  fixed_->setModel(model);
  fixed_->setSelectionModel(selectionModel());
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    // Only the row-number column shows in the overlay; the row-number column keeps the
    // width the document gave it.
    for (int c = 1; c < fixed_->model()->columnCount(); ++c) fixed_->setColumnHidden(c, true);
    if (this->model()->columnCount() > 0)
      horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    showSortIndicator();
    placeFixedColumn();
  });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) {
            if (section != 0) return;
            fixed_->setColumnWidth(0, size);
            placeFixedColumn();
          });
  placeFixedColumn();
}

void RecordView::showSortIndicator() {
  const auto* records = qobject_cast<const RecordModel*>(model());
  const int column = records ? records->sortColumn() : -1;
  for (QTableView* view : {static_cast<QTableView*>(this), fixed_}) {
    QHeaderView* header = view->horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    // Clearable: section -1 shows no arrow.
    header->setSortIndicator(column, records ? records->sortOrder() : Qt::AscendingOrder);
  }
}

int RecordView::rowNumberWidth(std::size_t records) const {
  const int digits = int(QString::number(qulonglong(std::max<std::size_t>(records, 1))).size());
  const QString widest = QString(digits, QLatin1Char('0')) + QLatin1Char('.');
  const QStyle* s = style();
  const int indicator = s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
  const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int header =
      horizontalHeader()->fontMetrics().horizontalAdvance(
          model() && model()->columnCount() > 0 ? model()->headerData(0, Qt::Horizontal).toString()
                                                : QString()) +
      4 * margin;
  return std::max(header, fontMetrics().horizontalAdvance(widest) + indicator + 6 * margin);
}

void RecordView::setSelectionModel(QItemSelectionModel* selectionModel) {
  QTableView::setSelectionModel(selectionModel);
  if (fixed_->model() == model()) fixed_->setSelectionModel(selectionModel);
}

void RecordView::applyMetrics() {
  const int text = fontMetrics().height();
  const int header = std::max(17, text + 6);
  for (QTableView* view : {static_cast<QTableView*>(this), fixed_}) {
    if (!view) continue;
    view->verticalHeader()->setMinimumSectionSize(text + 2);
    view->verticalHeader()->setDefaultSectionSize(text + 6);
    view->horizontalHeader()->setFixedHeight(header);
  }
  // However small the screen, the grid keeps room for eight records above its scroll
  // bar: the window's options wrap instead.
  constexpr int kMinimumRows = 8;
  setMinimumHeight(header + kMinimumRows * (text + 6) +
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                   2 * frameWidth());
  placeFixedColumn();
}

void RecordView::placeFixedColumn() {
  if (!fixed_) return;
  const bool show = model() && model()->columnCount() > 0;
  fixed_->setVisible(show);
  if (!show) return;
  const int width = columnWidth(0);
  fixed_->setColumnWidth(0, width);
  fixed_->setGeometry(frameWidth(), frameWidth(), width + 1,
                      viewport()->height() + horizontalHeader()->height());
}

void RecordView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  placeFixedColumn();
}

void RecordView::updateGeometries() {
  QTableView::updateGeometries();
  placeFixedColumn();
}

void RecordView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTableView::scrollTo(index, hint);
  if (!index.isValid() || index.column() == 0) return;
  // A cell that fits with the grid scrolled fully left is shown so: Home after End then
  // brings back the columns before it too (the group column sits there in group order).
  const int column = index.column();
  if (horizontalHeader()->sectionPosition(column) + columnWidth(column) <= viewport()->width()) {
    horizontalScrollBar()->setValue(0);
    return;
  }
  // A value cell scrolled in from the right must not end up under the overlay.
  const int left = visualRect(index).left();
  const int covered = columnWidth(0);
  if (left < covered)
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (covered - left));
}

QModelIndex RecordView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex next = QTableView::moveCursor(action, modifiers);
  // The row-number column cannot be focused: a move into it lands on the first value
  // column instead.
  if (next.isValid() && next.column() == 0 && model()->columnCount() > 1)
    next = model()->index(next.row(), 1);
  return next;
}

void RecordView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
    emit spacePressed();
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers().testFlag(Qt::ControlModifier)) {
    emit ctrlEnterPressed();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void RecordView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QTableView::mouseDoubleClickEvent(event);
    return;
  }
  QMouseEvent press = asPress(event);
  mousePressEvent(&press);
}

bool RecordView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fixed_->viewport()) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
      QMouseEvent press = asPress(static_cast<QMouseEvent*>(event));
      QCoreApplication::sendEvent(fixed_->viewport(), &press);
      return true;
    } else if (event->type() == QEvent::MouseButtonPress) {
      // Clicks on the row numbers belong to the grid: it takes the keyboard focus.
      setFocus(Qt::MouseFocusReason);
      // A right click selects the record under the mouse, unless it is among the
      // selected ones, as on the values; the row numbers themselves take no selection.
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex at = fixed_->indexAt(mouse->position().toPoint());
      if (mouse->button() == Qt::RightButton && at.isValid()) {
        if (!selectionModel()->isRowSelected(at.row())) {
          const int column = currentIndex().isValid() ? currentIndex().column() : 1;
          selectionModel()->setCurrentIndex(
              model()->index(at.row(), std::min(column, model()->columnCount() - 1)),
              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        return true;
      }
    } else if (event->type() == QEvent::Wheel) {
      QCoreApplication::sendEvent(viewport(), event);
      return true;
    }
  }
  return QTableView::eventFilter(watched, event);
}

void RecordView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyMetrics();
}

}  // namespace zd

/*
 * Paints a cell whose model supplies one byte per UTF-16 unit of its text. The style draws the
 * cell without text, and a one-line text layout then draws the text with each run of nonzero bytes
 * in bold on a yellow background. A cell without marks, or whose marks do not match the text
 * length, goes to the base delegate.
 */
#include "app/TypoDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include "app/RecordModel.h"

namespace zd {

void TypoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const QByteArray marks = index.data(RecordModel::kTypoMarksRole).toByteArray();
  const QString text = index.data(Qt::DisplayRole).toString();
  // A value shown on one line (its line breaks drawn as one mark each) no longer lines
  // up with the marks; it is drawn as usual.
  if (marks.isEmpty() || marks.size() != text.size()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem plain = option;
  initStyleOption(&plain, index);
  // With the text cleared, the style paints only background, selection and focus; the layout below
  // draws the characters.
  plain.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

  QList<QTextLayout::FormatRange> ranges;
  // Consecutive nonzero bytes join into one range: marks 0,1,1,0,1 give start 1 length 2 and start
  // 4 length 1.
  for (qsizetype i = 0; i < marks.size();) {
    if (marks[i] == 0) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < marks.size() && marks[end] != 0) ++end;
    QTextLayout::FormatRange range;
    range.start = int(i);
    range.length = int(end - i);
    range.format.setFontWeight(QFont::Bold);
    range.format.setBackground(QColor(255, 236, 150));
    range.format.setForeground(QColor(0, 0, 0));
    ranges.append(range);
    i = end;
  }
  const QRect area =
      style->subElementRect(QStyle::SE_ItemViewItemText, &plain, widget).adjusted(3, 0, -3, 0);
  QTextLayout layout(text, plain.font);
  layout.setFormats(ranges);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // A huge line width keeps the value on a single line; the clip rectangle cuts off what does not
  // fit.
  line.setLineWidth(1e6);
  layout.endLayout();
  painter->save();
  painter->setClipRect(area);
  painter->setPen(plain.palette.color(
      option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  const qreal y = area.top() + (area.height() - line.height()) / 2;
  layout.draw(painter, QPointF(area.left(), y));
  painter->restore();
}

}  // namespace zd

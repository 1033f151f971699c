#pragma once
// Draws a key cell of a look-alike with the characters in which it differs from its
// group's first member highlighted, so that the slip is seen at a glance; every other
// cell as usual.

#include <QStyledItemDelegate>

namespace zd {

class TypoDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace zd

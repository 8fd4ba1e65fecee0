/*
 * Draws each settings cell itself: a full-cell fill in the base or highlight colour, then the
 * display text on one line, cut short when it does not fit.
 */
#include "settingcelldelegate.h"

#include <QPainter>

void TSettingCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QPalette& palette = option.palette;
  // Saving and restoring the painter keeps this cell's pen and font from reaching the next cell.
  painter->save();
  painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
  painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                           : palette.color(QPalette::Text));
  painter->setFont(option.font);
  // The left, top and right sides are inset, the bottom is not: a 100-pixel-wide cell gets 96
  // pixels of text width.
  const QRect textRect = option.rect.adjusted(TextInset, TextInset, -TextInset, 0);
  const QString text = index.data(Qt::DisplayRole).toString();
  // A text too long for the cell ends in an ellipsis on the right.
  const QString shown =
      option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width(), Qt::TextSingleLine);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
  painter->restore();
}

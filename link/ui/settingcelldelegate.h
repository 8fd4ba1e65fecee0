#pragma once

#include <QStyledItemDelegate>

// Draws a cell of the settings grid: the grid's cell background, or its
// selection colour on the selected row, and the text left-aligned 2 pixels
// right of and below the cell's top-left corner.
class TSettingCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr int TextInset = 2;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

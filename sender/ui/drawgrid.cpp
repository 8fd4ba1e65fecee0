/*
 * Paints, scrolls and selects rows of TDrawGrid over a vertical scroll bar whose value is the top
 * row. Painting asks OnCellText for each visible cell. SetRow scrolls the selection into view and
 * raises OnSelectCell. The scroll range is recomputed whenever the row count or the size changes.
 */
#include "drawgrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "tahomafont.h"

namespace {

// Longer texts are cut before drawing: no cell shows more, and laying out a
// line of many thousand characters on every paint would stall the screen.
constexpr qsizetype MaxDrawnCharacters = 400;

}  // namespace

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(TahomaFont(21, false));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // paintEvent fills its whole area with the Base colour, so the viewport need not be cleared
  // before each paint.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollRange();
}

void TDrawGrid::SetColWidths(std::vector<int> widths) {
  colWidths_ = std::move(widths);
  viewport()->update();
}

// The column index must lie within colWidths_. Example: widths {100, 0, 50} on a 400-pixel
// viewport give used = 101 + 1 + 51 = 153, so column 1 is 247 wide and the last grid line falls at
// x = 399.
int TDrawGrid::ColumnWidth(int column) const {
  const int width = colWidths_[size_t(column)];
  if (width > 0) return width;
  // The column that takes the rest of the row: what the others and the
  // grid lines leave.
  int used = 0;
  for (int w : colWidths_) used += w + 1;
  return std::max(0, viewport()->width() - used);
}

void TDrawGrid::SetRowCount(qsizetype count) {
  rowCount_ = std::max<qsizetype>(0, count);
  // The range is narrowed first, so the scroll bar clamps the top row before the repaint. A
  // selection past the new end moves to the last row, or to -1 when the grid is empty.
  UpdateScrollRange();
  if (row_ >= rowCount_) {
    row_ = rowCount_ - 1;
    if (OnSelectCell) OnSelectCell(row_);
  }
  viewport()->update();
}

void TDrawGrid::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  // QScrollBar holds int values, so the range is capped at INT_MAX. An empty grid still gets the
  // range 0..0.
  const qsizetype last = std::min<qsizetype>(std::max<qsizetype>(0, rowCount_ - 1), INT_MAX);
  bar->setRange(0, int(last));
  bar->setPageStep(std::max(1, VisibleRowCount()));
}

qsizetype TDrawGrid::TopRow() const {
  return verticalScrollBar()->value();
}

void TDrawGrid::SetTopRow(qsizetype row) {
  const qsizetype last = std::max<qsizetype>(0, rowCount_ - 1);
  verticalScrollBar()->setValue(int(std::clamp<qsizetype>(row, 0, last)));
}

int TDrawGrid::VisibleRowCount() const {
  // Integer division counts only whole rows: a 100-pixel viewport holds 100 / 33 = 3.
  return std::max(0, viewport()->height() / RowPitch());
}

void TDrawGrid::SetRow(qsizetype row) {
  // Any value below -1 or past the end becomes -1, meaning no selection.
  if (row < -1 || row >= rowCount_) row = -1;
  if (row >= 0) {
    const qsizetype top = TopRow();
    const int visible = std::max(1, VisibleRowCount());
    // The view scrolls only when the row is off screen. Example: with top row 10 and 5 visible
    // rows, row 20 makes the top row 16, so rows 16..20 show.
    if (row < top)
      SetTopRow(row);
    else if (row >= top + visible)
      SetTopRow(row - visible + 1);
  }
  if (row == row_) return;
  const qsizetype old = row_;
  row_ = row;
  // Both rows are repainted. InvalidateRow ignores -1 and rows that are off screen.
  InvalidateRow(old);
  InvalidateRow(row_);
  if (OnSelectCell) OnSelectCell(row_);
}

QRect TDrawGrid::RowRect(qsizetype row) const {
  const qsizetype offset = row - TopRow();
  return QRect(0, int(offset) * RowPitch(), viewport()->width(), RowPitch());
}

void TDrawGrid::InvalidateRow(qsizetype row) {
  if (row < 0 || row >= rowCount_) return;
  const qsizetype top = TopRow();
  // The row at top + visible still passes, because a partly shown row may sit below the whole
  // ones.
  if (row < top || row > top + VisibleRowCount()) return;
  viewport()->update(RowRect(row));
}

qsizetype TDrawGrid::RowAt(QPoint point) const {
  if (point.y() < 0) return -1;
  // Example: with top row 5, y = 70 gives 70 / 33 = 2, so row 7.
  const qsizetype row = TopRow() + point.y() / RowPitch();
  return row < rowCount_ ? row : -1;
}

void TDrawGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const QPalette& colours = palette();
  painter.fillRect(area, colours.color(QPalette::Base));
  const QColor lineColour = colours.color(QPalette::Mid);
  const int pitch = RowPitch();
  const int columns = int(colWidths_.size());

  // Painting starts at the first row the dirty area touches, at that row's top edge. A partly
  // dirty row is therefore drawn whole.
  qsizetype row = TopRow() + area.top() / pitch;
  for (int y = int(row - TopRow()) * pitch; y <= area.bottom() && row < rowCount_;
       y += pitch, ++row) {
    ++RowsPainted;
    const bool selected = row == row_;
    int x = 0;
    for (int column = 0; column < columns; ++column) {
      const int width = ColumnWidth(column);
      // The cell is one pixel shorter than the pitch, which leaves room for the horizontal grid
      // line drawn below it.
      const QRect cell(x, y, width, DefaultRowHeight);
      if (selected) painter.fillRect(cell, colours.color(QPalette::Highlight));
      QString text = OnCellText ? OnCellText(column, row) : QString();
      if (text.size() > MaxDrawnCharacters) text.truncate(MaxDrawnCharacters);
      painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
      // A text wider than its cell ends in an ellipsis, so a cut name or
      // line does not pass for a whole one.
      const QRect textArea = cell.adjusted(2, 2, -3, 0);
      // The text is elided only after truncation, so at most MaxDrawnCharacters are ever laid out.
      text = painter.fontMetrics().elidedText(text, Qt::ElideRight, textArea.width());
      painter.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
      painter.setPen(lineColour);
      painter.drawLine(x + width, y, x + width, y + DefaultRowHeight);
      // The extra pixel skips the vertical grid line, matching the w + 1 that ColumnWidth counts.
      x += width + 1;
    }
    painter.setPen(lineColour);
    painter.drawLine(0, y + DefaultRowHeight, viewport()->width(), y + DefaultRowHeight);
  }
}

void TDrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes VisibleRowCount, and with it the page step.
  UpdateScrollRange();
}

void TDrawGrid::scrollContentsBy(int, int) {
  // Every row shifts and paint reads the top row from the scroll bar, so the deltas are ignored
  // and the whole viewport is redrawn.
  viewport()->update();
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const qsizetype row = RowAt(event->position().toPoint());
  // A press below the last row selects nothing but still starts a drag.
  if (row >= 0) SetRow(row);
  dragging_ = true;
  dragFrom_ = event->position().toPoint();
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint at = event->position().toPoint();
  // Each move event moves at most one row and resets the origin to the pointer, so one event 80
  // pixels away still moves a single row.
  if (at.y() < dragFrom_.y() - DragStep) {
    SetTopRow(TopRow() - 1);
    dragFrom_ = at;
  }
  if (at.y() > dragFrom_.y() + DragStep) {
    SetTopRow(TopRow() + 1);
    dragFrom_ = at;
  }
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
}

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
  const int page = std::max(1, VisibleRowCount());
  // With no selection (-1), Up and Down both give row 0.
  qsizetype row = row_;
  switch (event->key()) {
    case Qt::Key_Up:
      row = std::max<qsizetype>(0, row - 1);
      break;
    case Qt::Key_Down:
      row = row + 1;
      break;
    case Qt::Key_PageUp:
      row = std::max<qsizetype>(0, row - page);
      break;
    case Qt::Key_PageDown:
      row = row + page;
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = rowCount_ - 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // Down and PageDown past the end stop at the last row. On an empty grid the navigation keys do
  // nothing.
  if (rowCount_ > 0) SetRow(std::min(row, rowCount_ - 1));
}

#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

// A drawn grid with whole-row selection for touch screens: no item objects,
// every visible cell asks OnCellText for its text when painted, so the grid
// shows a million rows as cheaply as ten. Rows are DefaultRowHeight pixels
// high with a one-pixel grid line below each.
//
// Touch scrolling: pressing selects the row under the pointer and starts a
// drag; while dragging, a pointer more than DragStep pixels above the
// remembered position moves the top row back by one, more than DragStep
// below moves it forward by one (never past the last row as top row), and
// each step remembers the pointer's position.
class TDrawGrid : public QAbstractScrollArea {
 public:
  explicit TDrawGrid(QWidget* parent = nullptr);

  static constexpr int DefaultRowHeight = 32;
  static constexpr int DragStep = 35;

  // Widths of the columns, left to right; one column of width 0 takes the
  // rest of the row.
  void SetColWidths(std::vector<int> widths);
  const std::vector<int>& ColWidths() const { return colWidths_; }

  qsizetype RowCount() const { return rowCount_; }
  // Keeps the selected row when it still exists, else selects the last row
  // (none when the grid is empty).
  void SetRowCount(qsizetype count);

  qsizetype TopRow() const;
  void SetTopRow(qsizetype row);  // clamped to the first row .. the last row
  // Rows that fit the visible area whole.
  int VisibleRowCount() const;

  // The selected row, -1 for none.
  qsizetype Row() const { return row_; }
  // Selects a row (-1 for none) and scrolls it into view; raises OnSelectCell
  // when the selection changed.
  void SetRow(qsizetype row);

  // Redraws one row when it is on screen, nothing else.
  void InvalidateRow(qsizetype row);
  // The row under a point of the visible area, -1 below the last row.
  qsizetype RowAt(QPoint point) const;
  QRect RowRect(qsizetype row) const;  // in the visible area's coordinates

  std::function<QString(int column, qsizetype row)> OnCellText;
  std::function<void(qsizetype row)> OnSelectCell;

  // Rows drawn by all paints so far (what a repaint costs).
  qint64 RowsPainted = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int RowPitch() const { return DefaultRowHeight + 1; }
  int ColumnWidth(int column) const;
  void UpdateScrollRange();

  std::vector<int> colWidths_;
  qsizetype rowCount_ = 0;
  qsizetype row_ = -1;
  bool dragging_ = false;
  QPoint dragFrom_;
};

#pragma once

#include <QSlider>
#include <functional>

// A horizontal track bar for a finger: tick marks on both sides of the
// groove every tickInterval(), a tall thumb, and a touch anywhere on the bar
// puts the thumb there (then it follows the finger). OnMouseUp runs when the
// pointer is lifted from the bar; keys move it by singleStep and pageStep.
class TTrackBar : public QSlider {
 public:
  explicit TTrackBar(const QString& name, QWidget* parent = nullptr);

  // Height of the thumb across the groove, in pixels.
  void SetThumbLength(int pixels);
  int ThumbLength() const { return ThumbHeight; }

  // The value a pointer at x (in the bar's coordinates) selects.
  int ValueAt(int x) const;
  QRect ThumbRect() const;

  std::function<void()> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int ThumbWidth() const { return qMax(24, ThumbHeight / 2); }
  int TrackLeft() const { return ThumbWidth() / 2; }
  int TrackWidth() const { return qMax(1, width() - ThumbWidth()); }
  int PositionOf(int value) const;

  int ThumbHeight = 80;
  bool Dragging = false;
};

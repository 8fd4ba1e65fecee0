/*
 * A horizontal slider that paints itself from the widget palette and maps mouse x positions
 * straight to values. PositionOf and ValueAt convert between values and pixels over the track that
 * starts at TrackLeft and spans TrackWidth. ThumbRect places the thumb at the current value. The
 * mouse handlers share the Dragging flag, so only a left-button press starts a drag, and only that
 * drag's release calls OnMouseUp.
 */
#include "trackbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

TTrackBar::TTrackBar(const QString& name, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setObjectName(name);
  setTickPosition(QSlider::TicksBothSides);
  setFocusPolicy(Qt::StrongFocus);
}

void TTrackBar::SetThumbLength(int pixels) {
  ThumbHeight = pixels;
  update();
}

// E.g. range 0..100, TrackWidth 200, value 25 gives TrackLeft + 50. An empty range puts everything
// at the track's left end.
int TTrackBar::PositionOf(int value) const {
  const int span = maximum() - minimum();
  if (span <= 0) return TrackLeft();
  return TrackLeft() + int(std::lround(double(value - minimum()) * TrackWidth() / span));
}

int TTrackBar::ValueAt(int x) const {
  const int span = maximum() - minimum();
  // Clamped, so x before the track gives minimum() and x past it gives maximum().
  const double fraction = qBound(0.0, double(x - TrackLeft()) / TrackWidth(), 1.0);
  return minimum() + int(std::lround(fraction * span));
}

QRect TTrackBar::ThumbRect() const {
  // The thumb is never taller than the widget and is centred vertically.
  const int thumbHeight = qMin(ThumbHeight, height());
  return QRect(PositionOf(value()) - ThumbWidth() / 2, (height() - thumbHeight) / 2, ThumbWidth(),
               thumbHeight);
}

void TTrackBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& colours = palette();
  const bool enabled = isEnabled();
  const QColor ink = enabled ? colours.color(QPalette::WindowText)
                             : colours.color(QPalette::Disabled, QPalette::WindowText);
  const QColor accent = enabled ? colours.color(QPalette::Highlight) : ink;
  const int middle = height() / 2;
  const QRect thumb = ThumbRect();

  // Ticks above and below the thumb's reach.
  const int interval = tickInterval() > 0 ? tickInterval() : pageStep();
  const int span = maximum() - minimum();
  // Dense ticks are skipped: span 1000 with interval 1 gives 1000 steps, over the limit of 400, so
  // none are drawn.
  if (interval > 0 && span > 0 && span / interval <= 400) {
    p.setPen(QPen(ink, 2));
    // Ticks fill the space between the thumb and the widget's edge, less a margin, but are at
    // least 6 pixels long.
    const int tickLength = qMax(6, (height() - thumb.height()) / 2 - 4);
    for (int v = minimum(); v <= maximum(); v += interval) {
      const int x = PositionOf(v);
      p.drawLine(x, thumb.top() - 3, x, thumb.top() - 3 - tickLength);
      p.drawLine(x, thumb.bottom() + 3, x, thumb.bottom() + 3 + tickLength);
    }
  }

  // Groove, filled up to the thumb.
  const QRectF groove(TrackLeft(), middle - 6, TrackWidth(), 12);
  p.setPen(QPen(ink, 1));
  p.setBrush(colours.color(QPalette::Base));
  p.drawRoundedRect(groove, 6, 6);
  // The filled part reaches the thumb's centre, so it grows with the value.
  p.setBrush(accent.darker(130));
  p.drawRoundedRect(QRectF(groove.left(), groove.top(), thumb.center().x() - groove.left(), 12), 6,
                    6);

  // A disabled thumb takes the button colour with an ink outline instead of the accent.
  p.setPen(QPen(enabled ? accent.lighter(150) : ink, 2));
  p.setBrush(enabled ? accent : colours.color(QPalette::Button));
  p.drawRoundedRect(QRectF(thumb).adjusted(1, 1, -1, -1), 8, 8);
  // Grip lines.
  p.setPen(QPen(enabled ? colours.color(QPalette::HighlightedText) : ink, 2));
  for (int dx : {-6, 0, 6})
    p.drawLine(thumb.center().x() + dx, thumb.top() + thumb.height() / 3, thumb.center().x() + dx,
               thumb.bottom() - thumb.height() / 3);
}

void TTrackBar::mousePressEvent(QMouseEvent* event) {
  // Other buttons are ignored so they pass to the parent widget.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  Dragging = true;
  // The press jumps the value straight to the clicked position rather than stepping by a page.
  setSliderDown(true);
  setValue(ValueAt(event->position().toPoint().x()));
  event->accept();
}

void TTrackBar::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a press from this widget, such as hovering, do not change the value.
  if (!Dragging) {
    event->ignore();
    return;
  }
  setValue(ValueAt(event->position().toPoint().x()));
  event->accept();
}

void TTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!Dragging || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  Dragging = false;
  setSliderDown(false);
  event->accept();
  // Runs after the drag has ended and the slider is no longer down.
  if (OnMouseUp) OnMouseUp();
}

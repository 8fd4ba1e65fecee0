#include "readoutlabel.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include "tahomafont.h"

TReadoutLabel::TReadoutLabel(const QString& name, const QString& text, int pixelHeight,
                             QWidget* parent)
    : QLabel(text, parent) {
  setObjectName(name);
  setFont(TahomaFont(pixelHeight, false));
  setTextFormat(Qt::PlainText);
  // The screen was laid out for Tahoma's own line metrics, whose capitals
  // start 0.27 em below the line top; the font found here may start them
  // higher, which would push large digits into the small labels above them.
  const QFontMetrics metrics(font());
  const int designedGap = qRound(pixelHeight * 558.0 / 2048.0);
  const int actualGap = metrics.ascent() - metrics.capHeight();
  if (designedGap > actualGap) setContentsMargins(0, designedGap - actualGap, 0, 0);
}

void TReadoutLabel::PlaceIn(const QRect& rect, Qt::Alignment alignment) {
  Anchor = TAnchor::Fixed;
  setAlignment(alignment);
  setGeometry(rect);
}

void TReadoutLabel::PlaceLeft(int x, int y) {
  Anchor = TAnchor::Left;
  AnchorX = x;
  move(x, y);
  Reanchor();
}

void TReadoutLabel::PlaceRight(int rightEdge, int y) {
  Anchor = TAnchor::Right;
  AnchorX = rightEdge;
  setAlignment(Qt::AlignRight | Qt::AlignTop);
  move(rightEdge - width(), y);
  Reanchor();
}

void TReadoutLabel::SetText(const QString& text) {
  if (text == this->text()) return;
  setText(text);
  Reanchor();
}

void TReadoutLabel::Reanchor() {
  if (Anchor == TAnchor::Fixed) return;
  resize(sizeHint());
  if (Anchor == TAnchor::Left)
    move(AnchorX, y());
  else
    move(AnchorX - width(), y());
}

void TReadoutLabel::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TReadoutLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  Pressed = false;
  QLabel::mouseReleaseEvent(event);
  if (click && OnClick) OnClick();
}

/*
 * Panel label with three placement modes chosen by the Place methods. A fixed label keeps its
 * rectangle and, when SetShrinkToFit is used, steps its font down in FitText. A left- or
 * right-anchored label resizes to its size hint in Reanchor and moves to keep the anchored edge.
 * SetText runs both steps, each of which returns at once when its mode does not apply. An elided
 * label paints its own shortened text, and a left-button press and release inside the label calls
 * OnClick.
 */
#include "readoutlabel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "tahomafont.h"

TReadoutLabel::TReadoutLabel(const QString& name, const QString& text, int pixelHeight,
                             QWidget* parent)
    : QLabel(text, parent), DesignedPixels(pixelHeight) {
  setObjectName(name);
  setTextFormat(Qt::PlainText);
  SetPixelHeight(pixelHeight);
}

void TReadoutLabel::SetPixelHeight(int pixelHeight) {
  setFont(TahomaFont(pixelHeight, false));
  // The screen was laid out for Tahoma's own line metrics, whose capitals
  // start 0.27 em below the line top; the font found here may start them
  // higher, which would push large digits into the small labels above them.
  const QFontMetrics metrics(font());
  // 558/2048 is the 0.27 em described above; at 40 px this gives 11 px, and a font whose ascent
  // minus cap height is 8 px gets a 3 px top margin.
  const int designedGap = qRound(pixelHeight * 558.0 / 2048.0);
  const int actualGap = metrics.ascent() - metrics.capHeight();
  // A font whose capitals already start lower than designed gets no margin instead of a negative
  // one.
  setContentsMargins(0, std::max(designedGap - actualGap, 0), 0, 0);
}

void TReadoutLabel::PlaceIn(const QRect& rect, Qt::Alignment alignment) {
  Anchor = TAnchor::Fixed;
  setAlignment(alignment);
  setGeometry(rect);
  // The given height is stored so that FitText can go back to it after an earlier text made the
  // label grow.
  DesignedHeight = rect.height();
  FitText();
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
  // This first move uses the old width; Reanchor then resizes the label and moves it again so the
  // right edge stays at rightEdge.
  move(rightEdge - width(), y);
  Reanchor();
}

void TReadoutLabel::SetText(const QString& text) {
  // Setting the same text again skips the refit and the re-placement.
  if (text == this->text()) return;
  setText(text);
  FitText();
  Reanchor();
}

void TReadoutLabel::SetElided(Qt::TextElideMode mode, int maxWidth) {
  ElideMode = mode;
  ElideWidth = maxWidth;
  Reanchor();
}

void TReadoutLabel::SetShrinkToFit(int smallestPixels) {
  SmallestPixels = smallestPixels;
  FitText();
}

QString TReadoutLabel::ShownText() const {
  if (ElideMode == Qt::ElideNone) return text();
  // The text is elided to the content width, which excludes the top margin set by SetPixelHeight.
  return fontMetrics().elidedText(text(), ElideMode, contentsRect().width());
}

void TReadoutLabel::Reanchor() {
  if (Anchor == TAnchor::Fixed) return;
  QSize size = sizeHint();
  // The width is capped only when elision is on; otherwise the label takes its full hint width.
  if (ElideMode != Qt::ElideNone) size.setWidth(std::min(size.width(), ElideWidth));
  resize(size);
  if (Anchor == TAnchor::Left)
    move(AnchorX, y());
  else
    move(AnchorX - width(), y());
}

void TReadoutLabel::FitText() {
  // Shrinking applies only to fixed labels that have a floor set and a height placed.
  if (SmallestPixels <= 0 || Anchor != TAnchor::Fixed || DesignedHeight <= 0) return;
  const int flags = int(alignment()) | Qt::TextWordWrap;
  auto needed = [&] {
    const QRect room = contentsRect();
    return fontMetrics().boundingRect(room, flags, text()).size();
  };
  auto fits = [&] {
    const QSize size = needed();
    return size.width() <= contentsRect().width() && size.height() <= contentsRect().height();
  };
  // Going back to the designed height and font first lets a shorter text grow back to full size.
  resize(width(), DesignedHeight);
  SetPixelHeight(DesignedPixels);
  // The font steps down 1 px at a time, and SmallestPixels is the last size tried: from 40 down to
  // 30 that is at most 10 steps.
  for (int pixels = DesignedPixels - 1; !fits() && pixels >= SmallestPixels; --pixels)
    SetPixelHeight(pixels);
  if (!fits()) {
    const QMargins margins = contentsMargins();
    // If even the smallest font is too big, the label keeps its width and grows down to the
    // wrapped text's height plus its margins.
    resize(width(), needed().height() + margins.top() + margins.bottom());
  }
}

void TReadoutLabel::paintEvent(QPaintEvent* event) {
  // Without elision QLabel paints as usual; otherwise the shortened ShownText is drawn through the
  // style with the label's alignment and palette.
  if (ElideMode == Qt::ElideNone) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                        ShownText(), foregroundRole());
}

void TReadoutLabel::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TReadoutLabel::mouseReleaseEvent(QMouseEvent* event) {
  // It counts as a click only when a left press is followed by a left release inside the label;
  // releasing after dragging off cancels it.
  const bool click =
      Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  Pressed = false;
  QLabel::mouseReleaseEvent(event);
  // OnClick runs after QLabel has handled the release, and only if it has been set.
  if (click && OnClick) OnClick();
}

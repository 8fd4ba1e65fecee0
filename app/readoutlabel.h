#pragma once

#include <QLabel>
#include <functional>

// A label of the panel. It either keeps the rectangle it was given, or sizes
// itself to its text and then keeps its left edge or its right edge where they
// were placed; right-anchored labels grow to the left. A touch raises OnClick.
class TReadoutLabel : public QLabel {
 public:
  TReadoutLabel(const QString& name, const QString& text, int pixelHeight, QWidget* parent);

  // Fixed rectangle, text aligned inside it.
  void PlaceIn(const QRect& rect, Qt::Alignment alignment);
  // Sized to the text, left edge at x.
  void PlaceLeft(int x, int y);
  // Sized to the text, right edge at rightEdge.
  void PlaceRight(int rightEdge, int y);

  // Sets the text and keeps the anchored edge.
  void SetText(const QString& text);

  // An anchored label grows to at most maxWidth; a longer text is shown
  // shortened with an ellipsis (text() keeps all of it).
  void SetElided(Qt::TextElideMode mode, int maxWidth);
  // A wrapping label in a fixed rectangle: a text too large for it is drawn
  // smaller, down to smallestPixels; if even that does not fit, the label
  // grows downwards. Nothing is cut.
  void SetShrinkToFit(int smallestPixels);
  // The text as drawn.
  QString ShownText() const;

  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetPixelHeight(int pixelHeight);
  void Reanchor();
  void FitText();

  enum class TAnchor { Fixed, Left, Right };
  TAnchor Anchor = TAnchor::Fixed;
  int AnchorX = 0;
  int DesignedPixels = 0;
  Qt::TextElideMode ElideMode = Qt::ElideNone;
  int ElideWidth = 0;
  int SmallestPixels = 0;
  int DesignedHeight = 0;
  bool Pressed = false;
};

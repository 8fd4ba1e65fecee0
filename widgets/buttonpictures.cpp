/*
 * Renders a horizontal strip of square button frames, one per state in TButtonFrame order.
 * MakeButtonStrip walks the frame indices, clips painting to each cell and hands DrawFrame the
 * colours LookOf picks for that index. DrawFrame paints a gradient rounded plate with a
 * translucent sheen, then lets the caller's symbol painter draw into a centred box in the state's
 * ink. All sizes scale with the frame width, so one symbol painter serves any frame size.
 */
#include "buttonpictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

struct TPlateLook {
  QColor top, bottom, border, ink;
};

// Unlisted indices, bfNormal among them, fall to the default slate look.
TPlateLook LookOf(int frame) {
  switch (frame) {
    case bfDisabled:
      return {QColor(96, 98, 102), QColor(66, 68, 72), QColor(118, 120, 124),
              QColor(156, 158, 162)};
    case bfTouched:
      return {QColor(72, 144, 220), QColor(28, 88, 160), QColor(150, 200, 245),
              QColor(255, 255, 255)};
    case bfPressed:
      return {QColor(236, 64, 48), QColor(158, 20, 14), QColor(255, 150, 130),
              QColor(255, 255, 255)};
    default:
      return {QColor(80, 94, 114), QColor(38, 45, 57), QColor(128, 146, 170),
              QColor(244, 247, 251)};
  }
}

void DrawFrame(QPainter& p, const QRectF& cell, const TPlateLook& look,
               const TSymbolPainter& symbol) {
  const double size = cell.width();
  // The plate is inset 3% on each side: a 100 px cell gives a 94 px plate with a corner radius of
  // 16.
  const QRectF plate = cell.adjusted(size * 0.03, size * 0.03, -size * 0.03, -size * 0.03);
  const double radius = size * 0.16;
  QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
  fill.setColorAt(0, look.top);
  fill.setColorAt(1, look.bottom);
  p.setPen(QPen(look.border, qMax(1.0, size * 0.02)));
  p.setBrush(fill);
  p.drawRoundedRect(plate, radius, radius);

  // A soft sheen on the upper half makes the plate read as a key.
  QPainterPath sheen;
  // The right and top edges move in by 3% of the cell, and the bottom edge moves up by half the
  // plate height, so the sheen covers only the upper half.
  sheen.addRoundedRect(
      plate.adjusted(size * 0.03, size * 0.03, -size * 0.03, -plate.height() * 0.5), radius * 0.8,
      radius * 0.8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 34));
  p.drawPath(sheen);

  const double symbolSize = size * 0.62;
  // For a 100 px cell at x = 200 the centre is (250, 50), so the 62 px box runs from (219, 19).
  const QRectF box(cell.center() - QPointF(symbolSize / 2, symbolSize / 2),
                   QSizeF(symbolSize, symbolSize));
  // Save and restore keep the symbol's pen, brush, font or transforms from leaking into the next
  // frame.
  p.save();
  // An empty symbol painter leaves a bare plate.
  if (symbol) symbol(p, box, look.ink);
  p.restore();
}

}  // namespace

QImage MakeButtonStrip(int frameSize, const TSymbolPainter& symbol) {
  // The transparent fill keeps the corners outside the rounded plate see-through.
  QImage strip(frameSize * kButtonFrameCount, frameSize, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int frame = 0; frame < kButtonFrameCount; ++frame) {
    const QRectF cell(frame * frameSize, 0, frameSize, frameSize);
    p.save();
    // The clip keeps the border stroke and anything the symbol overdraws inside this frame's cell.
    p.setClipRect(cell);
    DrawFrame(p, cell, LookOf(frame), symbol);
    p.restore();
  }
  return strip;
}

/*
 * Draws the controller-state pictures shown behind the position read-out. StateLooks gives the
 * fixed list of looks. MakeStatePicture paints one look onto a transparent premultiplied image in
 * three layers: a rounded gradient plate, the look's symbol painter in faint white on the right,
 * and the caption with an optional sub-caption. Every size, from pen width to font height, scales
 * with the image's shorter side, so any picture size keeps the same proportions.
 */
#include "statepictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "tahomafont.h"

using namespace DrawnSymbols;

QList<TStateLook> StateLooks() {
  // The two hold looks share this name and differ only in sub-caption and symbol, so their place
  // in the list is what tells them apart.
  const QString hold = QStringLiteral("hold1");
  return {
      {QStringLiteral("Idle"), QStringLiteral("IDLE"), QString(), QColor(34, 150, 64), Check},
      {QStringLiteral("Run"), QStringLiteral("RUN"), QString(), QColor(28, 104, 200), Play},
      {QStringLiteral("Jog"), QStringLiteral("JOG"), QString(), QColor(0, 146, 160), JogArrows},
      {QStringLiteral("Alarm"), QStringLiteral("ALARM"), QString(), QColor(204, 28, 28), Warning},
      {hold, QStringLiteral("HOLD"), QStringLiteral("stopped"), QColor(214, 168, 0), Pause},
      {hold, QStringLiteral("HOLD"), QStringLiteral("slowing down"), QColor(214, 168, 0),
       Decelerate},
      {QStringLiteral("Door"), QStringLiteral("DOOR"), QStringLiteral("door open"),
       QColor(236, 112, 0), Door},
  };
}

QImage MakeStatePicture(const TStateLook& look, QSize size) {
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const QRectF area(QPointF(0, 0), QSizeF(size));
  // With the default 651×419 picture the unit is 419, which gives a corner radius of about 29.3
  // px, a symbol of about 301.7 px and a caption font of 126 px.
  const double unit = qMin(area.width(), area.height());
  // The 3 px inset keeps the border pen from being clipped at the image edge, because the pen is
  // centred on the outline.
  const QRectF plate = area.adjusted(3, 3, -3, -3);
  const double radius = unit * 0.07;

  // Translucent plate, lighter at the top, so the read-out stays legible
  // while the colour names the state at a glance.
  QColor top = look.colour.lighter(125), bottom = look.colour.darker(150);
  top.setAlpha(230);
  bottom.setAlpha(210);
  QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setPen(QPen(look.colour.lighter(150), unit * 0.015));
  p.setBrush(fill);
  p.drawRoundedRect(plate, radius, radius);

  // Large symbol on the right, the state's word across the lower middle.
  const QColor watermark(255, 255, 255, 70);
  const double symbolSize = unit * 0.72;
  // The symbol's right edge sits unit × 0.1 in from the image's right edge, and the symbol is
  // centred vertically; at 651×419 its box starts at x ≈ 307.
  const QRectF symbolBox(area.right() - symbolSize - unit * 0.1, area.center().y() - symbolSize / 2,
                         symbolSize, symbolSize);
  // The symbol painter may change the pen, brush or transform, and restoring here keeps those
  // changes off the caption drawn next.
  p.save();
  look.symbol(p, symbolBox, watermark);
  p.restore();

  QFont font = TahomaFont(qRound(unit * 0.3), true);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, 120));
  const QRectF captionBox(area.left() + unit * 0.06, area.top() + area.height() * 0.30,
                          area.width() * 0.9, unit * 0.36);
  p.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter, look.caption);
  // The sub-caption starts at the bottom of the caption box, 0.02 unit further right, in a font a
  // third of the caption's size.
  if (!look.subCaption.isEmpty()) {
    p.setFont(TahomaFont(qRound(unit * 0.1), true));
    p.drawText(QRectF(captionBox.left() + unit * 0.02, captionBox.bottom(), captionBox.width(),
                      unit * 0.14),
               Qt::AlignLeft | Qt::AlignTop, look.subCaption);
  }
  return picture;
}

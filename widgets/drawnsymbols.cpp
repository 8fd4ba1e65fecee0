/*
 * Vector symbols for buttons, each painting into a given box in one ink colour. Shapes are laid
 * out on a unit square and mapped into the box by U and UR, and stroke widths are fractions of the
 * box width, so every symbol scales with its box. Outline and Solid set the pen and brush before
 * each part, and ArrowHead, ArcArrow and Text build the larger symbols. Callers get the painter
 * back with its pen, brush or font changed.
 */
#include "drawnsymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "tahomafont.h"

namespace DrawnSymbols {
namespace {

// Symbols are designed on a unit square; U maps a design point into the box.
QPointF U(const QRectF& box, double x, double y) {
  // For a box at (10, 20) of size 40, the design point (0.5, 0.5) maps to (30, 40).
  return {box.left() + x * box.width(), box.top() + y * box.height()};
}

// The origin and the size both scale: in a 100 px box, UR(box, 0.16, 0, 0.84, 0.84) is an 84 px
// square starting 16 px in from the left.
QRectF UR(const QRectF& box, double x, double y, double w, double h) {
  return QRectF(U(box, x, y), QSizeF(w * box.width(), h * box.height()));
}

QPen Stroke(const QRectF& box, const QColor& ink, double width) {
  // The width is a fraction of the box width with a floor of 1 px: 0.07 on a 10 px box gives 0.7,
  // which is raised to 1.
  QPen pen(ink, qMax(1.0, width * box.width()));
  // Round caps and joins soften polyline ends and corners.
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Stroke only, with no fill, so polylines and polygons drawn next appear as outlines.
void Outline(QPainter& p, const QRectF& box, const QColor& ink, double width = 0.07) {
  p.setPen(Stroke(box, ink, width));
  p.setBrush(Qt::NoBrush);
}

// Fill without an outline, so filled shapes keep their exact unit-square edges.
void Solid(QPainter& p, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
}

QPolygonF Poly(const QRectF& box, std::initializer_list<QPointF> unitPoints) {
  QPolygonF polygon;
  for (const QPointF& point : unitPoints) polygon << U(box, point.x(), point.y());
  return polygon;
}

// An arrow head at tip pointing along angle (degrees, screen coordinates).
void ArrowHead(QPainter& p, QPointF tip, double angleDegrees, double size, const QColor& ink) {
  // The back vector points opposite the heading with length size, and side is perpendicular at 0.6
  // × size. At 0° with size 10 the base corners are tip + (−10, ±6). Screen y grows downwards, so
  // −90° points up.
  const double a = qDegreesToRadians(angleDegrees);
  const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
  const QPointF side(-std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
  Solid(p, ink);
  p.drawPolygon(QPolygonF({tip, tip + back + side, tip + back - side}));
}

// An arc of a circle with an arrow head at its end; angles in Qt's convention
// (degrees, counter-clockwise from three o'clock).
void ArcArrow(QPainter& p, const QRectF& circle, double startDeg, double spanDeg, const QColor& ink,
              double width, double headSize) {
  // A flat cap stops the stroke end from poking out past the arrow head.
  p.setPen(QPen(ink, width, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  // Qt arc angles are given in sixteenths of a degree.
  p.drawArc(circle, qRound(startDeg * 16), qRound(spanDeg * 16));
  const double end = qDegreesToRadians(startDeg + spanDeg);
  const QPointF c = circle.center();
  const double r = circle.width() / 2;
  // The sine is subtracted because Qt angles turn counter-clockwise while screen y grows
  // downwards.
  const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
  // Tangent direction in screen coordinates for the sense of the span.
  const double sense = spanDeg >= 0 ? 1 : -1;
  // This is the derivative of (cos, −sin), flipped for a negative span. At an end of 90° with a
  // positive span the tangent is (−1, 0), leftwards across the top.
  const QPointF tangent(-std::sin(end) * sense, -std::cos(end) * sense);
  const double angle = qRadiansToDegrees(std::atan2(tangent.y(), tangent.x()));
  // Moving the head half its size forward makes its base overlap the end of the arc stroke.
  ArrowHead(p, tip + tangent * headSize * 0.5, angle, headSize, ink);
}

}  // namespace

void Text(QPainter& p, const QRectF& box, const QColor& ink, const QString& text) {
  // The font is 60% of the box height, at least 6 px. If the text is wider than 95% of the box,
  // the size scales down in proportion. A 50 × 20 box gives 12 px; a 30 px-wide text then drops to
  // 12 × 47.5 / 30 ≈ 19 px, which is still within the 6 px floor.
  QFont font = TahomaFont(qMax(6, qRound(box.height() * 0.6)), true);
  QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(text);
  if (width > box.width() * 0.95)
    font.setPixelSize(qMax(6, qRound(font.pixelSize() * box.width() * 0.95 / width)));
  p.setFont(font);
  p.setPen(ink);
  p.drawText(box, Qt::AlignCenter, text);
}

void House(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.08);
  // The roof and walls are open polylines, so the wall tops stay apart from the eaves.
  p.drawPolyline(Poly(box, {{0.08, 0.52}, {0.5, 0.12}, {0.92, 0.52}}));
  p.drawPolyline(Poly(box, {{0.2, 0.42}, {0.2, 0.9}, {0.8, 0.9}, {0.8, 0.42}}));
  Solid(p, ink);
  p.drawRect(UR(box, 0.42, 0.62, 0.16, 0.28));
}

void HomingHouse(QPainter& p, const QRectF& box, const QColor& ink) {
  // The house shrinks into the upper right 84% to leave room for the axis cross.
  House(p, UR(box, 0.16, 0.0, 0.84, 0.84), ink);
  // Axis cross in the lower left corner: the machine's origin.
  Outline(p, box, ink, 0.05);
  p.drawLine(U(box, 0.06, 0.94), U(box, 0.06, 0.5));
  p.drawLine(U(box, 0.06, 0.94), U(box, 0.5, 0.94));
  // The arrow tips sit 0.06 beyond the line ends, so each head continues its axis line.
  ArrowHead(p, U(box, 0.06, 0.44), -90, box.width() * 0.1, ink);
  ArrowHead(p, U(box, 0.56, 0.94), 0, box.width() * 0.1, ink);
}

void JogArrows(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.07);
  p.drawLine(U(box, 0.5, 0.18), U(box, 0.5, 0.82));
  p.drawLine(U(box, 0.18, 0.5), U(box, 0.82, 0.5));
  const double head = box.width() * 0.16;
  // Heads go at the outer ends, 0.14 past the shafts.
  ArrowHead(p, U(box, 0.5, 0.04), -90, head, ink);
  ArrowHead(p, U(box, 0.5, 0.96), 90, head, ink);
  ArrowHead(p, U(box, 0.04, 0.5), 180, head, ink);
  ArrowHead(p, U(box, 0.96, 0.5), 0, head, ink);
  // Axis names of the lathe: X across, Z along the spindle.
  Text(p, UR(box, 0.6, 0.06, 0.34, 0.3), ink, QStringLiteral("X"));
  Text(p, UR(box, 0.62, 0.58, 0.34, 0.3), ink, QStringLiteral("Z"));
}

void LatheTool(QPainter& p, const QRectF& box, const QColor& ink) {
  // Square shank coming down from the upper right; at its end a rhombic
  // insert, held by a screw, with its cutting corner towards the lower left.
  Solid(p, ink);
  // The shank runs from the upper right; the insert below it is drawn as one path so the screw can
  // be cut out of it.
  p.drawPolygon(Poly(box, {{0.52, 0.36}, {0.8, 0.04}, {0.98, 0.2}, {0.66, 0.52}}));
  QPainterPath insert;
  insert.addPolygon(Poly(box, {{0.04, 0.96}, {0.2, 0.5}, {0.6, 0.4}, {0.46, 0.86}}));
  insert.closeSubpath();
  insert.addEllipse(U(box, 0.33, 0.68), box.width() * 0.08, box.width() * 0.08);
  // Odd-even fill turns the screw circle into a hole in the insert.
  insert.setFillRule(Qt::OddEvenFill);
  p.drawPath(insert);
}

void ToolLibrary(QPainter& p, const QRectF& box, const QColor& ink) {
  // The tool takes the lower left 62%, and shelf lines at y 0.14, 0.34, 0.54 and 0.74 fill the
  // right side.
  LatheTool(p, UR(box, 0.0, 0.3, 0.62, 0.62), ink);
  Outline(p, box, ink, 0.06);
  for (int row = 0; row < 4; ++row) {
    const double y = 0.14 + row * 0.2;
    p.drawLine(U(box, 0.62, y), U(box, 0.94, y));
  }
}

void Terminal(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.06);
  p.drawRoundedRect(UR(box, 0.06, 0.14, 0.88, 0.72), box.width() * 0.06, box.width() * 0.06);
  // A prompt chevron, followed by an underscore cursor.
  p.drawPolyline(Poly(box, {{0.22, 0.36}, {0.38, 0.5}, {0.22, 0.64}}));
  p.drawLine(U(box, 0.46, 0.66), U(box, 0.72, 0.66));
}

void Gear(QPainter& p, const QRectF& box, const QColor& ink) {
  const QPointF c = box.center();
  const double outer = box.width() * 0.46, inner = box.width() * 0.34;
  QPainterPath gear;
  const int teeth = 8;
  // There are 32 points, 11.25° apart, with a half-step offset. i % 4 < 2 puts two points on the
  // outer radius and then two on the inner one, which makes 8 flat-topped teeth.
  for (int i = 0; i < teeth * 4; ++i) {
    const double a = 2 * M_PI * (i - 0.5) / (teeth * 4);
    const double r = (i % 4 < 2) ? outer : inner;
    const QPointF point(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0)
      gear.moveTo(point);
    else
      gear.lineTo(point);
  }
  gear.closeSubpath();
  // Under odd-even fill, this circle becomes the hole of the hub.
  gear.addEllipse(c, box.width() * 0.14, box.width() * 0.14);
  gear.setFillRule(Qt::OddEvenFill);
  Solid(p, ink);
  p.drawPath(gear);
}

void OpenPadlock(QPainter& p, const QRectF& box, const QColor& ink) {
  Solid(p, ink);
  p.drawRoundedRect(UR(box, 0.18, 0.46, 0.64, 0.46), box.width() * 0.06, box.width() * 0.06);
  Outline(p, box, ink, 0.09);
  // The shackle swung open to the right.
  QPainterPath shackle;
  shackle.moveTo(U(box, 0.32, 0.46));
  shackle.lineTo(U(box, 0.32, 0.28));
  // The sweep runs from 180° through 90° to 0°, going clockwise over the top, to form the
  // shackle's bend.
  shackle.arcTo(UR(box, 0.32, 0.06, 0.36, 0.4), 180, -180);
  shackle.lineTo(U(box, 0.68, 0.34));
  // The second translate undoes the first, so later drawing is back in box coordinates.
  p.translate(box.width() * 0.16, -box.height() * 0.04);
  p.drawPath(shackle);
  p.translate(-box.width() * 0.16, box.height() * 0.04);
}

void CircularArrow(QPainter& p, const QRectF& box, const QColor& ink) {
  const QRectF circle = UR(box, 0.16, 0.16, 0.68, 0.68);
  // The arc starts at 110° and turns clockwise by 300° to end at 170°, leaving a 60° gap at the
  // upper left where the head sits.
  ArcArrow(p, circle, 110, -300, ink, box.width() * 0.1, box.width() * 0.22);
}

void History(QPainter& p, const QRectF& box, const QColor& ink) {
  const QRectF circle = UR(box, 0.14, 0.14, 0.72, 0.72);
  // The arc runs counter-clockwise from 250° to 540° (that is, 180°), leaving a 70° gap at the
  // lower left. The two lines are the clock hands.
  ArcArrow(p, circle, 250, 290, ink, box.width() * 0.09, box.width() * 0.2);
  p.setPen(Stroke(box, ink, 0.08));
  p.drawLine(U(box, 0.5, 0.5), U(box, 0.5, 0.3));
  p.drawLine(U(box, 0.5, 0.5), U(box, 0.64, 0.6));
}

void Flood(QPainter& p, const QRectF& box, const QColor& ink) {
  Solid(p, ink);
  // Nozzle at the top, a thick stream and a puddle of drops below.
  p.drawRoundedRect(UR(box, 0.36, 0.02, 0.28, 0.18), box.width() * 0.03, box.width() * 0.03);
  p.drawPolygon(Poly(box, {{0.42, 0.2}, {0.58, 0.2}, {0.54, 0.3}, {0.46, 0.3}}));
  p.drawRect(UR(box, 0.44, 0.3, 0.12, 0.34));
  for (const QPointF& at : {QPointF(0.22, 0.8), QPointF(0.5, 0.82), QPointF(0.78, 0.8)}) {
    QPainterPath drop;
    // Each drop tip sits 0.14 above its centre; the curves swell out to the sides of a circle of
    // radius r.
    const QPointF tip = U(box, at.x(), at.y() - 0.14);
    const double r = box.width() * 0.08;
    const QPointF centre = U(box, at.x(), at.y());
    drop.moveTo(tip);
    drop.quadTo(centre + QPointF(r * 1.1, -r * 0.4), centre + QPointF(r, 0));
    // Sweeping −180° from 0° passes right, bottom and left, which rounds off the lower half of the
    // drop.
    drop.arcTo(QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), 0, -180);
    drop.quadTo(centre + QPointF(-r * 1.1, -r * 0.4), tip);
    p.drawPath(drop);
  }
}

void Mist(QPainter& p, const QRectF& box, const QColor& ink) {
  Solid(p, ink);
  p.drawRoundedRect(UR(box, 0.36, 0.02, 0.28, 0.18), box.width() * 0.03, box.width() * 0.03);
  p.drawPolygon(Poly(box, {{0.44, 0.2}, {0.56, 0.2}, {0.52, 0.28}, {0.48, 0.28}}));
  // A cone of fine droplets.
  const double r = box.width() * 0.03;
  // Rows widen and fill as they fall. Row 0 has 3 dots at x 0.38, 0.5 and 0.62; row 4 has 7 dots
  // from 0.02 to 0.98, shrinking from 1.2 r to 0.8 r. Since count − 1 is never below 2, there is
  // no division by zero.
  for (int row = 0; row < 5; ++row) {
    const double y = 0.38 + row * 0.13;
    const int count = 3 + row;
    const double spread = 0.12 + row * 0.09;
    for (int i = 0; i < count; ++i) {
      const double x = 0.5 - spread + (2 * spread) * i / (count - 1);
      p.drawEllipse(U(box, x, y), r * (1.2 - row * 0.1), r * (1.2 - row * 0.1));
    }
  }
}

void SpeedGauge(QPainter& p, const QRectF& box, const QColor& ink) {
  const QRectF dial = UR(box, 0.06, 0.1, 0.88, 0.88);
  p.setPen(QPen(ink, box.width() * 0.08, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  // The arc goes clockwise from 200° to −20°, which leaves a 140° gap at the bottom for the %
  // sign.
  p.drawArc(dial, 200 * 16, -220 * 16);
  // Needle towards the upper right, pivot in the centre.
  Outline(p, box, ink, 0.07);
  p.drawLine(dial.center(), U(box, 0.76, 0.3));
  Solid(p, ink);
  p.drawEllipse(dial.center(), box.width() * 0.07, box.width() * 0.07);
  Text(p, UR(box, 0.26, 0.64, 0.48, 0.34), ink, QStringLiteral("%"));
}

void Spindle(QPainter& p, const QRectF& box, const QColor& ink, TRotation rotation) {
  // Three-jaw chuck seen from the front.
  const QPointF c = box.center();
  const double r = box.width() * 0.3;
  Outline(p, box, ink, 0.06);
  p.drawEllipse(c, r, r);
  Solid(p, ink);
  for (int jaw = 0; jaw < 3; ++jaw) {
    p.save();
    p.translate(c);
    // The three jaws point at −90°, 30° and 150°, so one of them points straight up. Each jaw runs
    // from 0.3 r to 0.85 r along its own radius.
    p.rotate(jaw * 120 - 90);
    p.drawRect(QRectF(r * 0.3, -r * 0.14, r * 0.55, r * 0.28));
    p.restore();
  }
  p.drawEllipse(c, r * 0.16, r * 0.16);
  // The orbit radius is 1.48 r, or 0.444 of the box width, so it stays just inside the box.
  const QRectF orbit(c - QPointF(r * 1.48, r * 1.48), QSizeF(r * 2.96, r * 2.96));
  switch (rotation) {
    case TRotation::Clockwise:
      // The clockwise and counter-clockwise arcs mirror each other: both end at the bottom, after
      // 240°.
      ArcArrow(p, orbit, 150, -240, ink, box.width() * 0.06, box.width() * 0.16);
      break;
    case TRotation::CounterClockwise:
      ArcArrow(p, orbit, 30, 240, ink, box.width() * 0.06, box.width() * 0.16);
      break;
    case TRotation::Stopped: {
      p.setPen(QPen(ink, box.width() * 0.06, Qt::SolidLine, Qt::FlatCap));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(orbit);
      p.setPen(Stroke(box, ink, 0.09));
      // A stopped spindle shows the full orbit struck through by a diagonal.
      p.drawLine(U(box, 0.1, 0.9), U(box, 0.9, 0.1));
      break;
    }
  }
}

void Play(QPainter& p, const QRectF& box, const QColor& ink) {
  Solid(p, ink);
  p.drawPolygon(Poly(box, {{0.22, 0.1}, {0.88, 0.5}, {0.22, 0.9}}));
}

void StepPlay(QPainter& p, const QRectF& box, const QColor& ink) {
  Solid(p, ink);
  p.drawPolygon(Poly(box, {{0.14, 0.14}, {0.68, 0.5}, {0.14, 0.86}}));
  p.drawRect(UR(box, 0.72, 0.14, 0.14, 0.72));
}

void PlayLetter(QPainter& p, const QRectF& box, const QColor& ink, const QString& letter) {
  Solid(p, ink);
  p.drawPolygon(Poly(box, {{0.04, 0.26}, {0.34, 0.5}, {0.04, 0.74}}));
  // The letter fills the right 64%, after the small play triangle.
  Text(p, UR(box, 0.34, 0.04, 0.64, 0.92), ink, letter);
}

void Stop(QPainter& p, const QRectF& box, const QColor& ink) {
  Solid(p, ink);
  p.drawRoundedRect(UR(box, 0.16, 0.16, 0.68, 0.68), box.width() * 0.06, box.width() * 0.06);
}

void Pause(QPainter& p, const QRectF& box, const QColor& ink) {
  Solid(p, ink);
  p.drawRoundedRect(UR(box, 0.2, 0.12, 0.2, 0.76), box.width() * 0.04, box.width() * 0.04);
  p.drawRoundedRect(UR(box, 0.6, 0.12, 0.2, 0.76), box.width() * 0.04, box.width() * 0.04);
}

void Plus(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.16);
  p.drawLine(U(box, 0.5, 0.16), U(box, 0.5, 0.84));
  p.drawLine(U(box, 0.16, 0.5), U(box, 0.84, 0.5));
}

void Minus(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.16);
  p.drawLine(U(box, 0.16, 0.5), U(box, 0.84, 0.5));
}

void Check(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.14);
  p.drawPolyline(Poly(box, {{0.14, 0.52}, {0.4, 0.78}, {0.88, 0.24}}));
}

void Cross(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.14);
  p.drawLine(U(box, 0.2, 0.2), U(box, 0.8, 0.8));
  p.drawLine(U(box, 0.8, 0.2), U(box, 0.2, 0.8));
}

void Warning(QPainter& p, const QRectF& box, const QColor& ink) {
  Outline(p, box, ink, 0.08);
  p.drawPolygon(Poly(box, {{0.5, 0.06}, {0.95, 0.9}, {0.05, 0.9}}));
  Solid(p, ink);
  // The bar and dot are filled, while the triangle around them stays an outline.
  p.drawPolygon(Poly(box, {{0.45, 0.34}, {0.55, 0.34}, {0.53, 0.64}, {0.47, 0.64}}));
  p.drawEllipse(U(box, 0.5, 0.76), box.width() * 0.05, box.width() * 0.05);
}

void Door(QPainter& p, const QRectF& box, const QColor& ink) {
  // Frame, and the leaf swung open towards the viewer.
  Outline(p, box, ink, 0.07);
  p.drawPolyline(Poly(box, {{0.2, 0.94}, {0.2, 0.06}, {0.8, 0.06}, {0.8, 0.94}}));
  Solid(p, ink);
  // The leaf overlaps the left post and reaches below the frame, so it looks swung towards the
  // viewer.
  p.drawPolygon(Poly(box, {{0.2, 0.06}, {0.56, 0.16}, {0.56, 0.98}, {0.2, 0.94}}));
}

void Decelerate(QPainter& p, const QRectF& box, const QColor& ink) {
  // Chevrons growing fainter: motion running down.
  for (int i = 0; i < 3; ++i) {
    QColor faded = ink;
    // Multiplying keeps the chevrons in proportion to the ink's own alpha: 1, 0.7 and 0.4 of it,
    // at x 0.14, 0.40 and 0.66.
    faded.setAlphaF(ink.alphaF() * (1.0 - i * 0.3));
    p.setPen(Stroke(box, faded, 0.1));
    p.setBrush(Qt::NoBrush);
    const double x = 0.14 + i * 0.26;
    p.drawPolyline(Poly(box, {{x, 0.2}, {x + 0.2, 0.5}, {x, 0.8}}));
  }
}

void Unplugged(QPainter& p, const QRectF& box, const QColor& ink) {
  // A plug pulled out of its socket: cable and plug on the left, prongs
  // pointing at the socket on the right, a gap between them.
  Outline(p, box, ink, 0.08);
  // The cable and the socket's lead are stroked, while the plug, its prongs and the socket are
  // filled.
  p.drawLine(U(box, 0.02, 0.5), U(box, 0.14, 0.5));
  Solid(p, ink);
  p.drawRoundedRect(UR(box, 0.14, 0.3, 0.22, 0.4), box.width() * 0.05, box.width() * 0.05);
  p.drawRect(UR(box, 0.36, 0.36, 0.14, 0.07));
  p.drawRect(UR(box, 0.36, 0.57, 0.14, 0.07));
  p.drawRoundedRect(UR(box, 0.66, 0.26, 0.2, 0.48), box.width() * 0.05, box.width() * 0.05);
  Outline(p, box, ink, 0.08);
  p.drawLine(U(box, 0.86, 0.5), U(box, 0.98, 0.5));
}

void Toolpath(QPainter& p, const QRectF& box, const QColor& ink) {
  // A turned profile over the spindle axis, the rapid back above it dashed.
  Outline(p, box, ink, 0.08);
  p.drawPolyline(Poly(box, {{0.04, 0.36}, {0.46, 0.36}, {0.58, 0.58}, {0.96, 0.58}}));
  QPen dashed = Stroke(box, ink, 0.06);
  dashed.setCapStyle(Qt::FlatCap);
  // Dash lengths are in units of the pen width: dashes of 1.6 widths with gaps of 1.2 mark the
  // rapid move, drawn from right to left.
  dashed.setDashPattern({1.6, 1.2});
  p.setPen(dashed);
  p.drawLine(U(box, 0.96, 0.16), U(box, 0.04, 0.16));
  QPen axis = Stroke(box, ink, 0.04);
  axis.setCapStyle(Qt::FlatCap);
  // A long–gap–short–gap pattern gives the dash-dot line of a centre axis.
  axis.setDashPattern({4, 1.5, 1, 1.5});
  p.setPen(axis);
  p.drawLine(U(box, 0.02, 0.86), U(box, 0.98, 0.86));
}

void PlayFromHere(QPainter& p, const QRectF& box, const QColor& ink) {
  // Program lines with the chosen one marked, and the play sign aimed at it.
  Solid(p, ink);
  // The play triangle points at the marked line, which is filled, between two outlined neighbours.
  p.drawPolygon(Poly(box, {{0.04, 0.3}, {0.32, 0.5}, {0.04, 0.7}}));
  p.drawRoundedRect(UR(box, 0.4, 0.42, 0.56, 0.16), box.width() * 0.03, box.width() * 0.03);
  Outline(p, box, ink, 0.06);
  p.drawLine(U(box, 0.42, 0.16), U(box, 0.94, 0.16));
  p.drawLine(U(box, 0.42, 0.84), U(box, 0.94, 0.84));
}

}  // namespace DrawnSymbols

#include "manualpictures.h"

#include <QPainter>
#include <QPolygonF>

#include "buttonpictures.h"
#include "drawnsymbols.h"
#include "picturecatalog.h"

namespace {

// A broad arrow from the middle of the box towards one side (angle in
// degrees, 0 pointing right, 90 down), with the axis and its sign large
// beside its tail: above it for the Z arrows, left of it for the X arrows.
TSymbolPainter JogArrow(double angle, const QString& label) {
  return [angle, label](QPainter& p, const QRectF& box, const QColor& ink) {
    const double s = box.width();
    const bool across = angle == 90 || angle == -90;  // X moves across the lathe's axis
    p.save();
    p.translate(box.center() + (across ? QPointF(0.27 * s, 0) : QPointF(0, 0.2 * s)));
    p.rotate(angle);
    const QPolygonF arrow({{0.55 * s, 0},
                           {0.08 * s, -0.42 * s},
                           {0.08 * s, -0.17 * s},
                           {-0.45 * s, -0.17 * s},
                           {-0.45 * s, 0.17 * s},
                           {0.08 * s, 0.17 * s},
                           {0.08 * s, 0.42 * s}});
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(arrow);
    p.restore();
    const QRectF labelBox =
        across ? QRectF(box.left() - 0.3 * s, box.top() + 0.22 * s, 0.62 * s, 0.56 * s)
               : QRectF(box.left() + 0.19 * s, box.top() - 0.24 * s, 0.62 * s, 0.56 * s);
    DrawnSymbols::Text(p, labelBox, ink, label);
  };
}

int IndexIn(const QList<TPictureSource>& sources, const QString& name) {
  for (int i = 0; i < sources.size(); ++i)
    if (sources[i].name == name) return i;
  return -1;
}

}  // namespace

void BuildJogPictures(TImageList& list) {
  list.Clear();
  list.Add(QStringLiteral("jog_1"), MakeButtonStrip(128, JogArrow(180, QStringLiteral("Z-"))));
  list.Add(QStringLiteral("jog_2"), MakeButtonStrip(128, JogArrow(-90, QStringLiteral("X-"))));
  list.Add(QStringLiteral("jog_3"), MakeButtonStrip(128, JogArrow(0, QStringLiteral("Z+"))));
  list.Add(QStringLiteral("jog_4"), MakeButtonStrip(128, JogArrow(90, QStringLiteral("X+"))));
}

int LargePictureIndex(const QString& name) {
  return IndexIn(LargeButtonSources(), name);
}

int SmallPictureIndex(const QString& name) {
  return IndexIn(SmallButtonSources(), name);
}

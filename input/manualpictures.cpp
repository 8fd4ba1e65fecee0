/*
 * Draws the four jog arrows into a picture list and looks up picture names in the large or small
 * button catalog. JogArrow returns a painter closure, which BuildJogPictures hands to
 * MakeButtonStrip at size 128. MakePictureButton turns a name into a catalog index through the
 * same lookups and builds a button that never takes the focus.
 */
#include "manualpictures.h"

#include <QPainter>
#include <QPolygonF>

#include "buttonpictures.h"
#include "drawnsymbols.h"
#include "picturebutton.h"
#include "picturecatalog.h"

namespace {

// A broad arrow from the middle of the box towards one side (angle in
// degrees, 0 pointing right, 90 down), with the axis and its sign in the
// corner behind it.
TSymbolPainter JogArrow(double angle, const QString& label) {
  return [angle, label](QPainter& p, const QRectF& box, const QColor& ink) {
    // Every size scales with the box width, s. The arrow runs from -0.30 s behind the centre to
    // its tip at 0.50 s, the box's edge.
    const double s = box.width();
    p.save();
    p.translate(box.center());
    p.rotate(angle);
    const QPolygonF arrow({{0.50 * s, 0},
                           {0.06 * s, -0.40 * s},
                           {0.06 * s, -0.17 * s},
                           {-0.30 * s, -0.17 * s},
                           {-0.30 * s, 0.17 * s},
                           {0.06 * s, 0.17 * s},
                           {0.06 * s, 0.40 * s}});
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(arrow);
    p.restore();
    // The axis name sits on the side the arrow comes from, clear of it.
    const QPointF back = QTransform().rotate(angle).map(QPointF(-0.40 * s, 0));
    const QRectF corner(box.center() + back - QPointF(0.2 * s, 0.2 * s), QSizeF(0.4 * s, 0.4 * s));
    // Horizontal arrows, at 0 and 180, get their label 0.36 s higher. Vertical ones, at 90 and
    // -90, get theirs 0.34 s further left, clear of the arrow's shaft.
    const QRectF labelBox = angle == 0 || angle == 180 ? corner.translated(0, -0.36 * s)
                                                       : corner.translated(-0.34 * s, 0);
    DrawnSymbols::Text(p, labelBox, ink, label);
  };
}

int IndexIn(const QList<TPictureSource>& sources, const QString& name) {
  for (int i = 0; i < sources.size(); ++i)
    if (sources[i].name == name) return i;
  // Returns the first match by name, or -1 when the name is not in the list.
  return -1;
}

}  // namespace

void BuildJogPictures(TImageList& list) {
  // Clearing first keeps the list at exactly four pictures when it is rebuilt: jog_1 points left
  // (Z-), jog_2 up (X-), jog_3 right (Z+) and jog_4 down (X+).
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

TPictureButton* MakePictureButton(QWidget* parent, const QString& name, const QString& listName,
                                  const QString& picture, const QRect& geometry) {
  auto* button = new TPictureButton(parent);
  button->setObjectName(name);
  // Only the exact name "ilButtons64" uses the small catalog; any other list name is looked up
  // among the large pictures.
  const int index = listName == QLatin1String("ilButtons64") ? SmallPictureIndex(picture)
                                                             : LargePictureIndex(picture);
  button->SetImages(listName, index);
  button->setGeometry(geometry);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

/*
 * Chooses where a saved window reopens. VisibleWindowPlace tests a strip of the frame's title bar
 * against each screen area and pulls the frame into the first area only when no screen holds
 * enough of that strip. ScreenAreasFor lists the areas with the reference widget's screen first,
 * so that this pull goes to it.
 */
#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

constexpr int GripWidth = 80;   // pixels of title bar to take hold of
constexpr int GripHeight = 24;  // height of the title bar strip tested

}  // namespace

QPoint VisibleWindowPlace(const QPoint& wanted, const QSize& frameSize,
                          const QList<QRect>& screens) {
  if (screens.isEmpty()) return wanted;
  const QRect titleBar(wanted, QSize(frameSize.width(), GripHeight));
  for (const QRect& screen : screens) {
    const QRect grip = titleBar.intersected(screen);
    // Example: an 855-wide frame wanted at x -800 on a screen starting at 0 keeps 55 pixels of
    // strip, less than 80, so it is moved. At least half the strip height (12) must also lie on
    // the screen.
    if (grip.width() >= std::min(GripWidth, frameSize.width()) && grip.height() >= GripHeight / 2)
      return wanted;
  }
  const QRect& screen = screens.first();
  const int x =
      std::max(screen.left(), std::min(wanted.x(), screen.right() + 1 - frameSize.width()));
  const int y =
      std::max(screen.top(), std::min(wanted.y(), screen.bottom() + 1 - frameSize.height()));
  return QPoint(x, y);
}

QList<QRect> ScreenAreasFor(const QWidget* reference) {
  QList<QRect> areas;
  // With no reference the primary screen leads; if that is null, only the other screens are
  // listed.
  const QScreen* first = reference ? reference->screen() : QGuiApplication::primaryScreen();
  if (first) areas << first->availableGeometry();
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != first) areas << screen->availableGeometry();
  return areas;
}

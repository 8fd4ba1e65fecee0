#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window saved at wanted (top-left corner of its frame) opens so that
// the operator can reach it: unchanged while a strip of its title bar at
// least GripWidth wide lies on one of the screens; otherwise moved into the
// first screen, as far inside as its size allows. No screens: unchanged.
QPoint VisibleWindowPlace(const QPoint& wanted, const QSize& frameSize,
                          const QList<QRect>& screens);

// The screens' available areas, the one the reference widget is on first.
class QWidget;
QList<QRect> ScreenAreasFor(const QWidget* reference);

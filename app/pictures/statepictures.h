#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include "drawnsymbols.h"

// One picture of the controller state, shown behind the position read-out.
struct TStateLook {
  QString name;        // name in the picture list
  QString caption;     // large word written on the picture
  QString subCaption;  // smaller line under it, may be empty
  QColor colour;
  TSymbolPainter symbol;
};

inline constexpr QSize kStatePictureSize(651, 419);

// Idle, Run, Jog, Alarm, Hold:0, Hold:1, Door, in list order.
QList<TStateLook> StateLooks();

// A full coloured picture with alpha: a translucent rounded plate in the
// state's colour, a large symbol and the state's name.
QImage MakeStatePicture(const TStateLook& look, QSize size = kStatePictureSize);

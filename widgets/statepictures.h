#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include "drawnsymbols.h"

class QPainter;

// One picture of the controller state, shown behind the position read-out.
struct TStateLook {
  QString name;     // name in the picture list
  QString caption;  // the state's word
  QString note;     // smaller text beside the word, may be empty
  QColor colour;
  TSymbolPainter symbol;
  // Opacity of the plate behind the read-out: as much colour as still leaves
  // the read-out's text at 5 : 1 or more in every built-in skin, light text
  // on the dark ones and dark text on the light ones.
  double plateOpacity;
};

inline constexpr QSize kStatePictureSize(651, 419);

// Idle, Run, Jog, Alarm, Hold:0, Hold:1, Door, in list order.
QList<TStateLook> StateLooks();
// The picture shown while no controller answers: before its first greeting
// and after the connection is lost.
TStateLook NoControllerLook();

// The band of a state picture that holds its word, symbol and note: the
// stripe between the read-out's Z row and its Spindle row, where no text of
// the read-out stands whatever the values.
QRectF StateMarkBand();

// A full coloured picture with alpha: a translucent plate in the state's
// colour behind the read-out, framed in the full colour, and an opaque band
// in that colour carrying the symbol, the word and the note.
QImage MakeStatePicture(const TStateLook& look);

// Writes a note into the note place of a picture drawn with look (the door's
// sub-state, which one picture serves for all).
void DrawStateNote(QPainter& painter, const TStateLook& look, const QString& note);

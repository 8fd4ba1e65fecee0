#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;

// Machine symbols that no icon theme carries, drawn with QPainter into a
// square box in one ink colour. Every function draws something visible for
// any box of a few pixels or more.
using TSymbolPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

namespace DrawnSymbols {

enum class TRotation { Clockwise, CounterClockwise, Stopped };

void Text(QPainter& p, const QRectF& box, const QColor& ink, const QString& text);
void House(QPainter& p, const QRectF& box, const QColor& ink);
void HomingHouse(QPainter& p, const QRectF& box, const QColor& ink);
void JogArrows(QPainter& p, const QRectF& box, const QColor& ink);
void LatheTool(QPainter& p, const QRectF& box, const QColor& ink);
void ToolLibrary(QPainter& p, const QRectF& box, const QColor& ink);
void Terminal(QPainter& p, const QRectF& box, const QColor& ink);
void Gear(QPainter& p, const QRectF& box, const QColor& ink);
void OpenPadlock(QPainter& p, const QRectF& box, const QColor& ink);
void CircularArrow(QPainter& p, const QRectF& box, const QColor& ink);
// A clock face with an arrow turning back round it: what ran before.
void History(QPainter& p, const QRectF& box, const QColor& ink);
void Flood(QPainter& p, const QRectF& box, const QColor& ink);
void Mist(QPainter& p, const QRectF& box, const QColor& ink);
void SpeedGauge(QPainter& p, const QRectF& box, const QColor& ink);
void Spindle(QPainter& p, const QRectF& box, const QColor& ink, TRotation rotation);
void Play(QPainter& p, const QRectF& box, const QColor& ink);
void StepPlay(QPainter& p, const QRectF& box, const QColor& ink);
void PlayLetter(QPainter& p, const QRectF& box, const QColor& ink, const QString& letter);
void Stop(QPainter& p, const QRectF& box, const QColor& ink);
void Pause(QPainter& p, const QRectF& box, const QColor& ink);
void Plus(QPainter& p, const QRectF& box, const QColor& ink);
void Minus(QPainter& p, const QRectF& box, const QColor& ink);
void Check(QPainter& p, const QRectF& box, const QColor& ink);
void Cross(QPainter& p, const QRectF& box, const QColor& ink);
void Warning(QPainter& p, const QRectF& box, const QColor& ink);
void Door(QPainter& p, const QRectF& box, const QColor& ink);
void Decelerate(QPainter& p, const QRectF& box, const QColor& ink);
void Unplugged(QPainter& p, const QRectF& box, const QColor& ink);
void Toolpath(QPainter& p, const QRectF& box, const QColor& ink);
void PlayFromHere(QPainter& p, const QRectF& box, const QColor& ink);

}  // namespace DrawnSymbols

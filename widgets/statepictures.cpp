#include "statepictures.h"

#include <QFontMetricsF>
#include <QPainter>

#include "colourcontrast.h"
#include "tahomafont.h"

using namespace DrawnSymbols;

namespace {

// Places inside the band, in picture pixels: symbol, word, then the note
// after the word.
constexpr double SymbolLeft = 18, SymbolSize = 50;
constexpr double WordLeft = 80, NoteGap = 24, NoteRight = 636;
constexpr int WordPixels = 54, NotePixels = 26, SmallestNotePixels = 14;

// The word's font, smaller when the word is too long for the band.
QFont WordFont(const TStateLook& look) {
  QFont font = TahomaFont(WordPixels, true);
  const double room = NoteRight - WordLeft;
  const double width = QFontMetricsF(font).horizontalAdvance(look.caption);
  if (width > room) font.setPixelSize(qMax(12, int(WordPixels * room / width)));
  return font;
}

QRectF NoteBox(const TStateLook& look) {
  const QRectF band = StateMarkBand();
  const double left =
      WordLeft + QFontMetricsF(WordFont(look)).horizontalAdvance(look.caption) + NoteGap;
  return QRectF(left, band.top() + 3, NoteRight - left, band.height() - 6);
}

}  // namespace

QList<TStateLook> StateLooks() {
  const QString hold = QStringLiteral("hold1");
  return {
      {QStringLiteral("Idle"), QStringLiteral("IDLE"), QString(), QColor(34, 150, 64), Check, 0.5},
      {QStringLiteral("Run"), QStringLiteral("RUN"), QString(), QColor(28, 104, 200), Play, 0.55},
      {QStringLiteral("Jog"), QStringLiteral("JOG"), QString(), QColor(0, 146, 160), JogArrows,
       0.5},
      {QStringLiteral("Alarm"), QStringLiteral("ALARM"), QString(), QColor(204, 28, 28), Warning,
       0.5},
      {hold, QStringLiteral("HOLD"), QStringLiteral("stopped, ready to resume"),
       QColor(214, 168, 0), Pause, 0.34},
      {hold, QStringLiteral("HOLD"), QStringLiteral("slowing down"), QColor(214, 168, 0),
       Decelerate, 0.34},
      // One picture serves every door state; the main screen writes the
      // sub-state's note on it.
      {QStringLiteral("Door"), QStringLiteral("DOOR"), QString(), QColor(236, 112, 0), Door, 0.44},
  };
}

TStateLook NoControllerLook() {
  return {QStringLiteral("NoController"),
          QStringLiteral("NO CONTROLLER"),
          QString(),
          QColor(120, 124, 132),
          Unplugged,
          0.5};
}

QRectF StateMarkBand() {
  // The Z row's digits end 247 pixels below the picture's top, the
  // Spindle row's letters start at 315.
  return QRectF(0, 250, kStatePictureSize.width(), 62);
}

QImage MakeStatePicture(const TStateLook& look) {
  QImage picture(kStatePictureSize, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // No outline: the read-out's right-aligned values reach the picture's
  // right edge, and only the translucent plate may stand behind them.
  const QRectF plate(QPointF(0, 0), QSizeF(kStatePictureSize));
  QColor tint = look.colour;
  tint.setAlphaF(look.plateOpacity);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(plate, 26, 26);

  const QRectF band = StateMarkBand();
  p.setBrush(look.colour);
  p.drawRect(band);

  const QColor ink = InkOn(look.colour);
  look.symbol(p, QRectF(SymbolLeft, band.center().y() - SymbolSize / 2, SymbolSize, SymbolSize),
              ink);
  p.setFont(WordFont(look));
  p.setPen(ink);
  p.drawText(QRectF(WordLeft, band.top(), NoteRight - WordLeft, band.height()),
             Qt::AlignLeft | Qt::AlignVCenter, look.caption);
  p.end();
  if (!look.note.isEmpty()) {
    QPainter notePainter(&picture);
    DrawStateNote(notePainter, look, look.note);
  }
  return picture;
}

void DrawStateNote(QPainter& painter, const TStateLook& look, const QString& note) {
  // As large as fits the note's place, on one line if it can be.
  const QRectF box = NoteBox(look);
  int flags = Qt::AlignLeft | Qt::AlignVCenter;
  QFont font = TahomaFont(NotePixels, true);
  auto fits = [&] { return box.contains(QFontMetricsF(font).boundingRect(box, flags, note)); };
  while (!fits() && font.pixelSize() > NotePixels * 4 / 5) font.setPixelSize(font.pixelSize() - 1);
  if (!fits()) {
    flags |= Qt::TextWordWrap;
    font.setPixelSize(NotePixels);
  }
  while (!fits() && font.pixelSize() > SmallestNotePixels) font.setPixelSize(font.pixelSize() - 1);
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(InkOn(look.colour));
  painter.drawText(box, flags, note);
  painter.restore();
}

/*
 * Draws one machine's tile from a copy of its TLatheTile. The tile shows a plate coloured by the
 * controller's state, the machine's name, a state line, the program's progress as text and as a
 * bar, the time left and the last message. Show stores the copy and asks for a repaint; paintEvent
 * builds every line from the helper texts.
 */
#include "lathetileview.h"

#include <QPainter>

#include "colourcontrast.h"
#include "statepictures.h"
#include "tahomafont.h"

namespace {

constexpr int Margin = 14;
constexpr int BarHeight = 22;

}  // namespace

TLatheTileView::TLatheTileView(QWidget* parent) : QWidget(parent) {
  setFixedSize(TileWidth, TileHeight);
}

void TLatheTileView::Show(const TLatheTile& tile) {
  Shown = tile;
  update();
}

QString TLatheTileView::StateText() const {
  // Offline wins over any state; an alarm's text is appended to the state word.
  if (!Shown.Online) return QStringLiteral("OFFLINE");
  QString text = Shown.State.isEmpty() ? QStringLiteral("NO CONTROLLER") : Shown.State.toUpper();
  if (!Shown.Alarm.isEmpty()) text += QStringLiteral(" - ") + Shown.Alarm;
  return text;
}

QString TLatheTileView::ProgressText() const {
  if (Shown.Program.isEmpty()) return QStringLiteral("no program");
  return QStringLiteral("%1  %2 %  (%3 of %4 lines)")
      .arg(Shown.Program)
      .arg(qRound(Shown.Progress()))
      .arg(Shown.LinesSent)
      .arg(Shown.Lines);
}

QString TLatheTileView::TimeLeftText() const {
  const QString left = Shown.TimeLeftText();
  return QStringLiteral("time left ") + (left.isEmpty() ? QStringLiteral("-") : left);
}

QColor TLatheTileView::PlateColour() const {
  // Matched by the state word only, ignoring case. An offline machine, an empty state or an
  // unknown word gets the no-controller colour.
  if (Shown.Online && !Shown.State.isEmpty())
    for (const TStateLook& look : StateLooks())
      if (look.caption.compare(Shown.State, Qt::CaseInsensitive) == 0) return look.colour;
  return NoControllerLook().colour;
}

void TLatheTileView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor plate = PlateColour();
  const QColor ink = InkOn(plate);
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  painter.setPen(QPen(plate.darker(140), 3));
  painter.setBrush(plate);
  painter.drawRoundedRect(box, 12, 12);

  painter.setPen(ink);
  const int width = TileWidth - 2 * Margin;
  painter.setFont(TahomaFont(36, true));
  const QFontMetrics big(painter.font());
  painter.drawText(QRect(Margin, 8, width, 48), Qt::AlignLeft | Qt::AlignVCenter,
                   big.elidedText(Shown.Machine, Qt::ElideRight, width));
  painter.setFont(TahomaFont(24, true));
  painter.drawText(QRect(Margin, 58, width, 32), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(painter.font()).elidedText(StateText(), Qt::ElideRight, width));
  painter.setFont(TahomaFont(18, false));
  const QFontMetrics small(painter.font());
  // Elided in the middle, so the program's name and the line counts both stay visible.
  painter.drawText(QRect(Margin, 94, width, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   small.elidedText(ProgressText(), Qt::ElideMiddle, width));

  const QRectF bar(Margin, 126, width, BarHeight);
  painter.setPen(QPen(ink, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(bar);
  // The inner bar, inset 3 pixels, is cut short by the share not yet done: at 40 %, 60 % of its
  // width is removed from the right.
  painter.fillRect(bar.adjusted(3, 3, -3, -3)
                       .adjusted(0, 0, -(bar.width() - 6) * (1 - Shown.Progress() / 100.0), 0),
                   ink);

  painter.setPen(ink);
  painter.drawText(QRect(Margin, 156, width, 26), Qt::AlignLeft | Qt::AlignVCenter, TimeLeftText());
  painter.drawText(QRect(Margin, 186, width, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   small.elidedText(Shown.Message, Qt::ElideRight, width));
}

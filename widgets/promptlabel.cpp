/*
 * A plain-text, left-aligned label. On each new prompt it shrinks its Tahoma font one pixel at a
 * time until the text fits its width or the font reaches 16 pixels.
 */
#include "promptlabel.h"

#include "tahomafont.h"

namespace {

constexpr int kSmallestPrompt = 16;  // pixels

}  // namespace

TPromptLabel::TPromptLabel(const QString& name, int pixelHeight, const QRect& rect, QWidget* parent)
    : QLabel(parent), DesignedHeight(pixelHeight) {
  setObjectName(name);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFont(TahomaFont(pixelHeight, false));
  setGeometry(rect);
}

void TPromptLabel::SetPrompt(const QString& text) {
  setText(text);
  // Each prompt starts again from the designed height, so a shorter prompt regains the full size.
  int size = DesignedHeight;
  while (size > kSmallestPrompt &&
         QFontMetrics(TahomaFont(size, false)).horizontalAdvance(text) > contentsRect().width())
    --size;
  setFont(TahomaFont(size, false));
}

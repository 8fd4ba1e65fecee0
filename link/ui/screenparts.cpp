/*
 * Helpers shared by the screens: a draggable caption label, an icon taken from the button picture
 * list, and clearing a window's keyboard focus.
 */
#include "screenparts.h"

#include <QLabel>
#include <QPixmap>

#include "buttonpictures.h"
#include "frmimageprovider.h"
#include "labeldrag.h"
#include "manualpictures.h"
#include "tahomafont.h"

QLabel* MakeCaptionLabel(QWidget* parent, const QString& text, const QRect& rect) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("lblCaption"));
  label->setTextFormat(Qt::PlainText);
  label->setFont(TahomaFont(43, false));
  label->setGeometry(rect);
  TLabelDrag::Enable(label);
  return label;
}

QIcon SmallPictureIcon(const QString& picture) {
  const TfrmImageProvider* provider = TfrmImageProvider::Instance();
  // Before the picture provider exists, this returns a null icon; callers test isNull and try
  // again later.
  if (!provider) return QIcon();
  const QImage frame = provider->ilButtons64.Frame(SmallPictureIndex(picture), bfNormal);
  return frame.isNull() ? QIcon() : QIcon(QPixmap::fromImage(frame));
}

void TakeFocusAway(QWidget* window) {
  // Only the focused control is cleared; if nothing has focus, nothing happens.
  if (QWidget* focused = window->focusWidget()) focused->clearFocus();
}

/*
 * A button that does not own its pictures. It holds either a list pointer or a list name, and it
 * resolves the name through the image provider on every paint and size query. Painting picks the
 * frame from the enabled state, the pressed look and whether a finger holds it down. When no list
 * or strip can be found, it falls back to a drawn rounded plate with the button text. Every setter
 * ends with update(), so the next paint shows the change.
 */
#include "picturebutton.h"

#include <QPainter>

#include "frmimageprovider.h"
#include "imagelist.h"
#include "tahomafont.h"

TPictureButton::TPictureButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(false);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_AcceptTouchEvents);
}

void TPictureButton::SetImages(const QString& listName, int index) {
  listName_ = listName;
  // Clearing the pointer makes Images() look the list up by name through the provider from now on.
  list_ = nullptr;
  index_ = index;
  update();
}

void TPictureButton::SetImages(const TImageList* list, int index) {
  list_ = list;
  // The name is kept as well, so ImagesName() reports the list in either mode.
  listName_ = list ? list->ListName() : QString();
  index_ = index;
  update();
}

void TPictureButton::SetImageIndex(int index) {
  if (index_ == index) return;
  index_ = index;
  update();
}

const TImageList* TPictureButton::Images() const {
  if (list_) return list_;
  const TfrmImageProvider* provider = TfrmImageProvider::Instance();
  return provider ? provider->ListByName(listName_) : nullptr;
}

void TPictureButton::SetPressed(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  update();
}

int TPictureButton::CurrentFrame() const {
  int frame = bfNormal;
  // Disabled wins over the pressed look, which wins over a held finger.
  if (!isEnabled())
    frame = bfDisabled;
  else if (pressed_)
    frame = bfPressed;
  else if (isDown())
    frame = bfTouched;
  const TImageList* list = Images();
  // A list with too few frames for the chosen state shows the normal frame instead.
  return list && frame < list->FrameCount() ? frame : bfNormal;
}

QSize TPictureButton::sizeHint() const {
  const TImageList* list = Images();
  // The frame size plus a 17-pixel margin, so a 128 list gives 145 by 145, the same size used when
  // there is no list.
  return list ? list->FrameSize() + QSize(17, 17) : QSize(145, 145);
}

void TPictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const TImageList* list = Images();
  // Picture() returns a null image for an index of -1 or past the end, which sends the paint to
  // the caption.
  const QImage strip = list ? list->Picture(index_) : QImage();
  if (strip.isNull()) {
    PaintCaption(painter);
    return;
  }
  // The picture keeps its size when it fits and shrinks to fit otherwise.
  QSize size = list->FrameSize();
  if (size.width() > width() || size.height() > height())
    size.scale(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, strip, list->FrameRect(CurrentFrame()));
}

// Without a picture the button still shows what it does.
void TPictureButton::PaintCaption(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plate = QRectF(rect()).adjusted(2, 2, -2, -2);
  QColor fill = pressed_   ? QColor(200, 40, 30)
                : isDown() ? QColor(40, 100, 170)
                           : QColor(60, 70, 86);
  // Disabled grey overrides both the pressed and the held colours.
  if (!isEnabled()) fill = QColor(80, 80, 80);
  painter.setPen(QPen(fill.lighter(150), 2));
  painter.setBrush(fill);
  painter.drawRoundedRect(plate, 10, 10);
  painter.setPen(isEnabled() ? Qt::white : QColor(160, 160, 160));
  // The caption height is one seventh of the button height, but at least 10 pixels.
  painter.setFont(TahomaFont(qMax(10, height() / 7), true));
  const QString caption = text().isEmpty() ? QStringLiteral("?") : text();
  painter.drawText(plate.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, caption);
}

/*
 * Makes one on-screen key from its caption and shrinks the key's font until the caption fits. The
 * drawn text is trimmed, with each "&" doubled, while Caption keeps the raw text that CaptionFits
 * measures after trimming.
 */
#include "keybutton.h"

#include <QStyle>
#include <QStyleOptionButton>

namespace {

constexpr int kSmallestCaption = 12;  // pixels

}  // namespace

TKeyButton::TKeyButton(const QString& caption, QWidget* parent)
    : QPushButton(QString(caption).trimmed().replace(u'&', QStringLiteral("&&")), parent),
      Caption(caption) {
  setFocusPolicy(Qt::NoFocus);
  setAutoDefault(false);
}

bool TKeyButton::CaptionFits() const {
  ensurePolished();
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const QSize caption = fontMetrics().size(Qt::TextSingleLine, Caption.trimmed());
  // The caption's full width is checked against the contents width, but only the font's cap height
  // against the contents height.
  return caption.width() <= contents.width() && fontMetrics().capHeight() <= contents.height();
}

void TKeyButton::FitCaption() {
  QFont smaller = font();
  // Shrinks one pixel per step and stops at 12 pixels even if the caption still does not fit. A
  // font sized in points reports pixelSize -1 and is left unchanged.
  while (!CaptionFits() && smaller.pixelSize() > kSmallestCaption) {
    smaller.setPixelSize(smaller.pixelSize() - 1);
    setFont(smaller);
  }
}

bool TKeyButton::hitButton(const QPoint& pos) const {
  // The whole rectangle counts, so a touch in the key's 2-pixel margin still presses it.
  return rect().contains(pos);
}

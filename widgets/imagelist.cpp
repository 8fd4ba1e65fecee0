/*
 * Keeps names and strips in two parallel lists, so that index i always belongs to one picture; Add
 * appends to both and Clear empties both. Readers check the index against Count() and return an
 * empty result outside it. Frames are cut from a strip by position: frame f starts at f times the
 * frame width.
 */
#include "imagelist.h"

TImageList::TImageList(QString listName, QSize frameSize, int frameCount)
    : listName_(std::move(listName)), frameSize_(frameSize), frameCount_(frameCount) {}

QString TImageList::Name(int index) const {
  return index >= 0 && index < Count() ? names_[index] : QString();
}

int TImageList::IndexOf(const QString& name) const {
  return names_.indexOf(name);
}

const QImage& TImageList::Picture(int index) const {
  // A static null image lets an out-of-range index still return a reference.
  static const QImage none;
  return index >= 0 && index < Count() ? strips_[index] : none;
}

QRect TImageList::FrameRect(int frame) const {
  // The frame number is not range-checked here; frame 2 of a 128 list is x 256 to 383, y 0 to 127.
  return QRect(QPoint(frame * frameSize_.width(), 0), frameSize_);
}

QImage TImageList::Frame(int index, int frame) const {
  if (index < 0 || index >= Count() || frame < 0 || frame >= frameCount_) return QImage();
  return strips_[index].copy(FrameRect(frame));
}

void TImageList::Add(const QString& name, const QImage& strip) {
  const QSize stripSize(frameSize_.width() * frameCount_, frameSize_.height());
  QImage picture = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (picture.size() != stripSize)
    picture = picture.scaled(stripSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  names_.append(name);
  strips_.append(picture);
}

void TImageList::Clear() {
  names_.clear();
  strips_.clear();
}

#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

// A named list of pictures of one frame size. Each picture is a strip of
// FrameCount() frames laid side by side, so a 4-frame 128 list holds 512x128
// strips. Pictures keep their alpha (premultiplied ARGB).
class TImageList {
 public:
  TImageList(QString listName, QSize frameSize, int frameCount);

  QString ListName() const { return listName_; }
  QSize FrameSize() const { return frameSize_; }
  int FrameCount() const { return frameCount_; }

  int Count() const { return static_cast<int>(names_.size()); }
  QString Name(int index) const;
  // First picture with that name (names may repeat), or -1.
  int IndexOf(const QString& name) const;

  // The whole strip; a null image for an index out of range.
  const QImage& Picture(int index) const;
  // Where a frame lies inside its strip.
  QRect FrameRect(int frame) const;
  // A copy of one frame; null when index or frame is out of range.
  QImage Frame(int index, int frame) const;

  // Appends a picture. A strip of the wrong size is scaled to the list's strip
  // size so every picture of a list has the same geometry.
  void Add(const QString& name, const QImage& strip);
  void Clear();

 private:
  QString listName_;
  QSize frameSize_;
  int frameCount_;
  QList<QString> names_;
  QList<QImage> strips_;
};

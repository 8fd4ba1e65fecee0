#pragma once

#include <QImage>
#include <QWidget>

#include "imagelist.h"

// Hidden window that holds the picture lists of every window: the large and
// small button pictures and the controller state pictures. Made once at
// start-up and never shown; picture buttons find it through Instance().
class TfrmImageProvider : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmImageProvider(QWidget* parent = nullptr);
  ~TfrmImageProvider() override;

  // The provider made last and still alive, or nullptr.
  static TfrmImageProvider* Instance();

  // One of "ilButtons128", "ilButtons64", "ilStatus"; nullptr for others.
  const TImageList* ListByName(const QString& listName) const;

  TImageList ilButtons128;  // 18 pictures, four 128x128 frames each
  TImageList ilButtons64;   // 20 pictures, four 64x64 frames each
  TImageList ilStatus;      // 7 state pictures of 651x419, one frame each
  // Shown instead of a state while no controller answers; not a state of
  // the controller, so not in ilStatus.
  QImage NoControllerPicture;

 private:
  void BuildLists();
};

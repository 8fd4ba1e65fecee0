#pragma once

#include <QAbstractButton>

#include "buttonpictures.h"

class TImageList;

// A touch button that shows one picture of a picture list. Frame bfNormal
// when released, bfTouched while held down, bfDisabled when disabled and
// bfPressed (red) while the program has given it the pressed look. Touching
// never changes the pressed look; only SetPressed does.
class TPictureButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TPictureButton(QWidget* parent = nullptr);

  // Picture by list name ("ilButtons128", ...) of the image provider, looked
  // up whenever the button is painted, so a button made before the provider
  // shows its picture once the provider exists.
  void SetImages(const QString& listName, int index);
  // Picture of a given list (which must outlive the button's use of it).
  void SetImages(const TImageList* list, int index);
  void SetImageIndex(int index);

  QString ImagesName() const { return listName_; }
  int ImageIndex() const { return index_; }
  // The list in use now, or nullptr when it cannot be found.
  const TImageList* Images() const;

  void SetPressed(bool pressed);
  bool Pressed() const { return pressed_; }

  // The frame a paint would draw now.
  int CurrentFrame() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintCaption(QPainter& painter);

  QString listName_;
  const TImageList* list_ = nullptr;
  int index_ = -1;
  bool pressed_ = false;
};

#pragma once

#include <QIcon>
#include <QString>

class QLabel;
class QRect;
class QWidget;
class TPictureButton;

// Pictures of ilButtons64 the controller screens show.
enum : int {
  Picture64Ok = 3,
  Picture64Exit = 5,
  Picture64Edit = 6,
  Picture64PushStatus = 7,
  Picture64GCode = 8,
  Picture64Delete = 9,
};

// The heading of a screen: Tahoma 43 px; dragging it moves the window.
QLabel* MakeCaptionLabel(QWidget* parent, const QString& text, const QRect& rect);

// A button that shows only a picture of ilButtons64 and never takes the focus.
TPictureButton* MakeSmallPictureButton(QWidget* parent, const QString& name, int picture);

// The released frame of a picture of ilButtons64, for a button that shows a
// caption beside it; a null icon while the picture lists do not exist.
QIcon SmallPictureIcon(int picture);

// No control of the window keeps the keyboard focus (nor shows a focus mark).
void TakeFocusAway(QWidget* window);

#pragma once

#include <QIcon>
#include <QString>

class QLabel;
class QRect;
class QWidget;

// The heading of a screen: Tahoma 43 px; dragging it moves the window.
QLabel* MakeCaptionLabel(QWidget* parent, const QString& text, const QRect& rect);

// The released frame of a picture of ilButtons64 ("64_ok", ...), for a button
// that shows a caption beside it; a null icon while the picture lists do not
// exist.
QIcon SmallPictureIcon(const QString& picture);

// No control of the window keeps the keyboard focus (nor shows a focus mark).
void TakeFocusAway(QWidget* window);

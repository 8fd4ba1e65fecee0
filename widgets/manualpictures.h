#pragma once

#include <QString>

#include "imagelist.h"

// Pictures of the manual panels.

// The jog panel's list "ilJog": four 128 by 128 pictures in button frames,
// "jog_1" Z minus (arrow left), "jog_2" X minus (up), "jog_3" Z plus
// (right), "jog_4" X plus (down); drawn in code.
void BuildJogPictures(TImageList& list);

// Index of a named picture in the image provider's lists, known before the
// provider exists (the panels are made before it); -1 when there is none.
int LargePictureIndex(const QString& name);
int SmallPictureIndex(const QString& name);

#pragma once

#include <QImage>

#include "drawnsymbols.h"

// The four frames of a button picture, left to right in its strip.
enum TButtonFrame {
  bfNormal = 0,    // released, enabled
  bfDisabled = 1,  // greyed
  bfTouched = 2,   // while a finger or the mouse holds it down
  bfPressed = 3,   // the pressed look that only the program sets; drawn in red
};

constexpr int kButtonFrameCount = 4;

// A strip of four square frames of frameSize pixels: a rounded plate per
// state with the symbol drawn on it in the state's ink.
QImage MakeButtonStrip(int frameSize, const TSymbolPainter& symbol);

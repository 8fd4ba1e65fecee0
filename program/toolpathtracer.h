#pragma once

#include <QtGlobal>
#include <limits>
#include <vector>

#include "toolpath.h"

// Turns a toolpath into what a view of a given size draws: polylines in
// pixels, one style each, with moves outside the view left out and every
// point nearer than a pixel to the one drawn before it dropped, so that a
// million-line program costs no more to draw than the pixels it covers.
class TToolpathTracer {
 public:
  enum TStyle : quint8 { RapidRun, FeedRun, RapidAhead, FeedAhead };
  struct TPixel {
    float X;
    float Y;
  };
  struct TPolyline {
    TStyle Style;
    std::vector<TPixel> Points;
  };

  // Pixel of a place: Z to the right, X upwards.
  double Scale = 1;  // pixels per mm
  double Left = 0;   // pixel column of Z 0
  double Base = 0;   // pixel row of X 0
  double Width = 0, Height = 0;
  // Lines before this one have run; they are drawn in the run styles.
  qsizetype RunBefore = 0;

  TPixel ToPixel(const TPathPoint& point) const {
    return {float(Left + point.Z * Scale), float(Base - point.X * Scale)};
  }
  TPathPoint ToPlace(double x, double y) const { return {(x - Left) / Scale, (Base - y) / Scale}; }
  // Fits the extents (and the origin) into the view with a margin in pixels,
  // and room for labels left of and below them.
  void Fit(const TToolpath& path, double width, double height, double margin, double labelsLeft = 0,
           double labelsBelow = 0);

  // The moves of the lines from firstLine up to (not including) endLine.
  std::vector<TPolyline> Trace(const TToolpath& path, qsizetype firstLine = 0,
                               qsizetype endLine = std::numeric_limits<qsizetype>::max()) const;
};

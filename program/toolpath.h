#pragma once

#include <QtGlobal>
#include <vector>

#include "gcodeinterpreter.h"
#include "gcodeline.h"

// One move of the drawn program: from the end of the segment before it to
// its own end, in the drawing frame (mm). A segment of kind None is a jump:
// the tool got there in a way the drawing does not show.
struct TToolpathSegment {
  double Z;
  double X;
  qint32 Line;
  TPathMove Kind;
};

struct TToolpathToolChange {
  qint32 Line;
  int Tool;
  TPathPoint Place;  // where the tool stood
  bool PlaceKnown;
};

// The program as the tool would trace it in the lathe's plane.
struct TToolpath {
  std::vector<TToolpathSegment> Segments;
  std::vector<TPathPoint> ArcCentres;  // one per arc segment, in segment order
  std::vector<quint32> ArcSegments;    // the index of each arc's segment
  std::vector<TToolpathToolChange> ToolChanges;
  qsizetype LinesRead = 0;
  qsizetype SkippedLines = 0;
  std::vector<qint32> FirstSkipped;  // the first few skipped lines, by index
  static constexpr size_t SkippedKept = 20;

  bool HasExtents = false;  // the extents of the drawn moves
  double MinZ = 0, MaxZ = 0, MinX = 0, MaxX = 0;

  // The program line whose drawn move passes nearest to the point, when no
  // further than within; -1 otherwise.
  qsizetype NearestLine(const TPathPoint& point, double within) const;
  // The first segment of the line or of a later one; Segments.size() when none.
  size_t FirstSegmentOf(qsizetype line) const;
  // The first arc at or after the segment.
  size_t FirstArcFrom(size_t segment) const;
  size_t MemoryBytes() const;
};

// Builds the toolpath of a program in slices of lines, so that the user
// interface stays responsive while a long program is read.
class TToolpathBuilder {
 public:
  // interpreter: a fresh one, with the controller's work offsets when known.
  explicit TToolpathBuilder(const TGCodeInterpreter& interpreter = {});
  // Follows up to count more lines; true once every line has been read.
  bool Build(const std::vector<TGCodeLine>& lines, qsizetype count);
  bool Done(const std::vector<TGCodeLine>& lines) const {
    return NextLine >= qsizetype(lines.size());
  }

  TToolpath Path;
  qsizetype NextLine = 0;

 private:
  void Add(const TLineMotion& motion, qint32 line);
  void Extend(double minZ, double maxZ, double minX, double maxX);

  TGCodeInterpreter Interpreter;
  bool EndKnown = false;  // the last segment's end is a known place
};

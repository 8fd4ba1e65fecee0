/*
 * Builds and queries the drawn toolpath. TToolpathBuilder steps the interpreter line by line. It
 * appends one segment for each move whose end is known, or a None jump when the start is not
 * known, and widens the extents as it goes; tool changes and skipped lines are recorded along the
 * way. Segments are appended in line order, which lets FirstSegmentOf binary-search them. Each arc
 * segment pushes its centre and index in step, so ArcCentres and ArcSegments run parallel to the
 * arc segments. Build may be called repeatedly, and NextLine and EndKnown carry over between
 * calls.
 */
#include "toolpath.h"

#include <algorithm>
#include <limits>

namespace {

bool IsArc(TPathMove kind) {
  return kind == TPathMove::ArcCW || kind == TPathMove::ArcCCW;
}

}  // namespace

qsizetype TToolpath::NearestLine(const TPathPoint& point, double within) const {
  double best = std::numeric_limits<double>::infinity();
  qsizetype line = -1;
  TPathPoint from;
  // Counts arcs as they are passed so that ArcCentres is read in step with the arc segments.
  size_t arc = 0;
  // From starts at the origin, but the builder always pushes a None jump first, since EndKnown
  // starts false, so that default start is never measured.
  for (const TToolpathSegment& segment : Segments) {
    const TPathPoint to{segment.Z, segment.X};
    double distance = std::numeric_limits<double>::infinity();
    if (IsArc(segment.Kind)) {
      distance =
          TPathArc{from, to, ArcCentres[arc++], segment.Kind == TPathMove::ArcCW}.Distance(point);
    } else if (segment.Kind != TPathMove::None) {
      distance = SegmentDistance(point, from, to);
    }
    // A strict comparison: on equal distances the earlier line wins.
    if (distance < best) {
      best = distance;
      line = segment.Line;
    }
    from = to;
  }
  // With no segments, best stays infinite and the answer is -1.
  return best <= within ? line : -1;
}

// The binary search relies on segment lines never decreasing.
size_t TToolpath::FirstSegmentOf(qsizetype line) const {
  return size_t(
      std::lower_bound(Segments.begin(), Segments.end(), line,
                       [](const TToolpathSegment& s, qsizetype l) { return s.Line < l; }) -
      Segments.begin());
}

size_t TToolpath::FirstArcFrom(size_t segment) const {
  return size_t(std::lower_bound(ArcSegments.begin(), ArcSegments.end(), quint32(segment)) -
                ArcSegments.begin());
}

// Capacities, not sizes, so reserved but unused room is counted too.
size_t TToolpath::MemoryBytes() const {
  return Segments.capacity() * sizeof(TToolpathSegment) +
         ArcCentres.capacity() * sizeof(TPathPoint) + ArcSegments.capacity() * sizeof(quint32) +
         ToolChanges.capacity() * sizeof(TToolpathToolChange) +
         FirstSkipped.capacity() * sizeof(qint32);
}

TToolpathBuilder::TToolpathBuilder(const TGCodeInterpreter& interpreter)
    : Interpreter(interpreter) {}

bool TToolpathBuilder::Build(const std::vector<TGCodeLine>& lines, qsizetype count) {
  // A negative count reads nothing; the end is clamped to the program's length.
  const qsizetype end = std::min(qsizetype(lines.size()), NextLine + std::max<qsizetype>(count, 0));
  // On the first call this reserves one segment per line, so most programs need no reallocation.
  if (Path.Segments.empty()) Path.Segments.reserve(lines.size());
  TLineMotion motion;
  for (; NextLine < end; ++NextLine) {
    const qint32 line = qint32(NextLine);
    // A changed ToolLine after the step marks a tool change on this line.
    const int toolLineBefore = int(Interpreter.State.ToolLine);
    if (Interpreter.Step(lines[size_t(NextLine)].Text, NextLine, motion) ==
        TGCodeInterpreter::TResult::Skipped) {
      if (Path.FirstSkipped.size() < TToolpath::SkippedKept) Path.FirstSkipped.push_back(line);
      ++Path.SkippedLines;
      // A move the program leaves to the controller: the next one starts
      // from an unknown place.
      if (!Interpreter.ZKnown || !Interpreter.XKnown) EndKnown = false;
      continue;
    }
    if (Interpreter.State.ToolLine != toolLineBefore)
      Path.ToolChanges.push_back({line, Interpreter.State.Tool, Interpreter.Place,
                                  Interpreter.ZKnown && Interpreter.XKnown});
    if (motion.Kind != TPathMove::None) Add(motion, line);
  }
  Path.LinesRead = NextLine;
  return NextLine >= qsizetype(lines.size());
}

void TToolpathBuilder::Add(const TLineMotion& motion, qint32 line) {
  const bool toKnown = Interpreter.ZKnown && Interpreter.XKnown;
  // An unknown end adds no segment, and the next known move becomes a jump.
  if (!toKnown) {
    EndKnown = false;
    return;
  }
  // A jump records only its end, so the next segment has a known start to draw from.
  if (!motion.FromKnown || !EndKnown) {
    Path.Segments.push_back({motion.To.Z, motion.To.X, line, TPathMove::None});
    EndKnown = true;
    return;
  }
  Path.Segments.push_back({motion.To.Z, motion.To.X, line, motion.Kind});
  if (IsArc(motion.Kind)) {
    Path.ArcCentres.push_back(motion.Centre);
    Path.ArcSegments.push_back(quint32(Path.Segments.size() - 1));
    double minZ, maxZ, minX, maxX;
    // Bounds counts quadrant points: a clockwise arc from Z -1, X 0 to Z 1, X 0 about the origin
    // passes X 1, which the end points alone would miss.
    TPathArc{motion.From, motion.To, motion.Centre, motion.Kind == TPathMove::ArcCW}.Bounds(
        minZ, maxZ, minX, maxX);
    Extend(minZ, maxZ, minX, maxX);
  } else {
    Extend(std::min(motion.From.Z, motion.To.Z), std::max(motion.From.Z, motion.To.Z),
           std::min(motion.From.X, motion.To.X), std::max(motion.From.X, motion.To.X));
  }
}

void TToolpathBuilder::Extend(double minZ, double maxZ, double minX, double maxX) {
  // The first drawn move sets the extents outright, so the defaults of 0 never enter them.
  if (!Path.HasExtents) {
    Path.HasExtents = true;
    Path.MinZ = minZ, Path.MaxZ = maxZ, Path.MinX = minX, Path.MaxX = maxX;
    return;
  }
  Path.MinZ = std::min(Path.MinZ, minZ);
  Path.MaxZ = std::max(Path.MaxZ, maxZ);
  Path.MinX = std::min(Path.MinX, minX);
  Path.MaxX = std::max(Path.MaxX, maxX);
}

/*
 * Turns toolpath segments into pixel polylines for a view. Fit picks Scale, Left and Base so the
 * extents and the origin fill the view. Trace walks the segments of a line range, picks a style
 * from each segment's kind and RunBefore, and skips segments whose box lies outside the view. It
 * splits arcs into chords and hands each piece to TCollector, which joins consecutive pieces of
 * one style into a polyline and drops points closer than a pixel. Jumps and skipped segments close
 * the current polyline, so nothing is drawn across them.
 */
#include "toolpathtracer.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsArc(TPathMove kind) {
  return kind == TPathMove::ArcCW || kind == TPathMove::ArcCCW;
}

// Collects the polylines: a new one starts at every change of style, every
// jump and every stretch outside the view.
class TCollector {
 public:
  explicit TCollector(std::vector<TToolpathTracer::TPolyline>& out) : Out(out) {}

  void Break() { Open = false; }

  void Add(TToolpathTracer::TStyle style, TToolpathTracer::TPixel from,
           TToolpathTracer::TPixel to) {
    // A change of style ends the polyline, keeping its pending last point.
    if (Open && Out.back().Style != style) Close();
    if (!Open) {
      Out.push_back({style, {from}});
      Last = from;
      Open = true;
    }
    const float dx = to.X - Last.X, dy = to.Y - Last.Y;
    // The squared length is compared, so a 0.6-pixel step is held back instead of added.
    if (dx * dx + dy * dy < 1.0f) {
      Pending = to;  // nearer than a pixel: kept only if the line ends here
      HasPending = true;
      return;
    }
    Out.back().Points.push_back(to);
    Last = to;
    HasPending = false;
  }

  // The polyline ends: its last point is drawn even when it was near.
  void Close() {
    // Without this, a polyline whose last step was short would stop before its true end.
    if (Open && HasPending) Out.back().Points.push_back(Pending);
    HasPending = false;
    Open = false;
  }

 private:
  std::vector<TToolpathTracer::TPolyline>& Out;
  bool Open = false;
  bool HasPending = false;
  TToolpathTracer::TPixel Last{}, Pending{};
};

}  // namespace

void TToolpathTracer::Fit(const TToolpath& path, double width, double height, double margin,
                          double labelsLeft, double labelsBelow) {
  Width = width;
  Height = height;
  double minZ = 0, maxZ = 0, minX = 0, maxX = 0;  // the origin is always shown
  if (path.HasExtents) {
    minZ = std::min(minZ, path.MinZ);
    maxZ = std::max(maxZ, path.MaxZ);
    minX = std::min(minX, path.MinX);
    maxX = std::max(maxX, path.MaxX);
  }
  // A floor of 0.001 mm keeps a path of one point, or a straight line, from dividing by zero.
  const double spanZ = std::max(maxZ - minZ, 1e-3), spanX = std::max(maxX - minX, 1e-3);
  const double roomZ = width - 2 * margin - labelsLeft, roomX = height - 2 * margin - labelsBelow;
  // The smaller fit wins: with 380 pixels of room for 100 mm of Z, Scale is at most 3.8; the floor
  // keeps Scale positive when the room is zero or negative.
  Scale = std::max(1e-6, std::min(roomZ / spanZ, roomX / spanX));
  // Centred in the room left.
  Left = margin + labelsLeft + (roomZ - spanZ * Scale) / 2 - minZ * Scale;
  // X grows upwards, so minX lands on the bottom edge of the centred box, margin + (roomX + spanX
  // * Scale) / 2.
  Base = margin + (roomX + spanX * Scale) / 2 + minX * Scale;
}

std::vector<TToolpathTracer::TPolyline> TToolpathTracer::Trace(const TToolpath& path,
                                                               qsizetype firstLine,
                                                               qsizetype endLine) const {
  std::vector<TPolyline> out;
  TCollector collector(out);
  const size_t first = path.FirstSegmentOf(firstLine);
  TPathPoint from;
  // Each segment starts where the one before it ended.
  if (first > 0) from = {path.Segments[first - 1].Z, path.Segments[first - 1].X};
  // Aligns the arc index with the first traced segment.
  size_t arc = path.FirstArcFrom(first);
  const double margin = 2;
  for (size_t index = first; index < path.Segments.size(); ++index) {
    const TToolpathSegment& segment = path.Segments[index];
    // Lines only rise along Segments, so the first segment past the range ends the walk.
    if (segment.Line >= endLine) break;
    const TPathPoint to{segment.Z, segment.X};
    const TPathMove kind = segment.Kind;
    TPathPoint centre;
    // The centre is taken before any skip, so the arc index stays aligned when a segment is left
    // out.
    if (IsArc(kind)) centre = path.ArcCentres[arc++];
    if (kind == TPathMove::None) {
      collector.Close();
      from = to;
      continue;
    }
    const bool run = segment.Line < RunBefore;
    const TStyle style =
        kind == TPathMove::Rapid ? (run ? RapidRun : RapidAhead) : (run ? FeedRun : FeedAhead);
    // Left out when wholly outside the view.
    double minZ = std::min(from.Z, to.Z), maxZ = std::max(from.Z, to.Z);
    double minX = std::min(from.X, to.X), maxX = std::max(from.X, to.X);
    const TPathArc shape{from, to, centre, kind == TPathMove::ArcCW};
    if (IsArc(kind)) shape.Bounds(minZ, maxZ, minX, maxX);
    const TPixel low = ToPixel({minZ, minX}), high = ToPixel({maxZ, maxX});
    // Pixel rows run downwards, so low holds the bottom row: the segment is out when even its
    // bottom lies above the view or its top lies below it.
    if (high.X < -margin || low.X > Width + margin || low.Y < -margin || high.Y > Height + margin) {
      collector.Close();
      from = to;
      continue;
    }
    if (!IsArc(kind)) {
      collector.Add(style, ToPixel(from), ToPixel(to));
    } else {
      // Enough chords that none strays half a pixel from the arc.
      const double radius = shape.Radius() * Scale;
      const double sweep = std::fabs(shape.Sweep());
      int chords = 1;
      if (radius > 0.5) {
        // A chord spanning an angle of step strays r(1 - cos(step / 2)) from the arc; setting that
        // to 0.5 gives this step. For a radius of 100 pixels the step is about 0.2 radians, so a
        // quarter circle takes 8 chords.
        const double step = 2 * std::acos(std::max(-1.0, 1 - 0.5 / radius));
        chords = int(std::clamp(std::ceil(sweep / step), 1.0, 720.0));
      }
      TPixel previous = ToPixel(from);
      for (int i = 1; i <= chords; ++i) {
        // The last point is the exact end, so rounding in At leaves no gap before the next
        // segment.
        const TPixel next = ToPixel(i == chords ? to : shape.At(double(i) / chords));
        collector.Add(style, previous, next);
        previous = next;
      }
    }
    from = to;
  }
  // Closes the last polyline so that its pending point is kept.
  collector.Close();
  return out;
}

#pragma once

// Geometry of the lathe's plane: Z across, X up. Arcs follow the
// controller's rule for G18 (Z is the plane's first axis, X its second):
// G2 turns clockwise and G3 counter-clockwise seen with Z to the right and
// X upwards, and an arc whose end equals its start is a full circle.
struct TPathPoint {
  double Z = 0;
  double X = 0;
  bool operator==(const TPathPoint&) const = default;
};

struct TPathArc {
  TPathPoint From, To, Centre;
  bool Clockwise = true;

  double Radius() const;
  // Signed angle swept from From to To in radians: negative clockwise.
  double Sweep() const;
  // The point reached after the given share (0 to 1) of the sweep.
  TPathPoint At(double share) const;
  // The extents of the arc: its end points and every quadrant point it passes.
  void Bounds(double& minZ, double& maxZ, double& minX, double& maxX) const;
  // Distance from a point to the arc.
  double Distance(const TPathPoint& point) const;
};

// Distance from a point to the segment a-b.
double SegmentDistance(const TPathPoint& point, const TPathPoint& a, const TPathPoint& b);

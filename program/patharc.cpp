#include "patharc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// Angle of p seen from the centre, in [0, 2 pi).
double AngleOf(const TPathPoint& centre, const TPathPoint& p) {
  const double angle = std::atan2(p.X - centre.X, p.Z - centre.Z);
  return angle < 0 ? angle + TwoPi : angle;
}

// Whether the arc starting at angle start and sweeping sweep passes angle.
bool Passes(double start, double sweep, double angle) {
  double delta = angle - start;
  if (sweep < 0) delta = -delta;
  delta = std::fmod(delta, TwoPi);
  if (delta < 0) delta += TwoPi;
  return delta <= std::fabs(sweep);
}

}  // namespace

double TPathArc::Radius() const {
  return std::hypot(From.Z - Centre.Z, From.X - Centre.X);
}

double TPathArc::Sweep() const {
  // As the controller works it out: the angle between the radius vectors,
  // then a whole turn added in the arc's direction when it points the other
  // way (or is nought: a full circle).
  const double r0 = From.Z - Centre.Z, r1 = From.X - Centre.X;
  const double t0 = To.Z - Centre.Z, t1 = To.X - Centre.X;
  double travel = std::atan2(r0 * t1 - r1 * t0, r0 * t0 + r1 * t1);
  constexpr double Epsilon = 5e-7;
  if (Clockwise) {
    if (travel >= -Epsilon) travel -= TwoPi;
  } else {
    if (travel <= Epsilon) travel += TwoPi;
  }
  return travel;
}

TPathPoint TPathArc::At(double share) const {
  if (share >= 1) return To;
  const double angle = AngleOf(Centre, From) + Sweep() * share;
  const double radius = Radius();
  return {Centre.Z + radius * std::cos(angle), Centre.X + radius * std::sin(angle)};
}

void TPathArc::Bounds(double& minZ, double& maxZ, double& minX, double& maxX) const {
  minZ = std::min(From.Z, To.Z);
  maxZ = std::max(From.Z, To.Z);
  minX = std::min(From.X, To.X);
  maxX = std::max(From.X, To.X);
  const double start = AngleOf(Centre, From), sweep = Sweep(), radius = Radius();
  if (Passes(start, sweep, 0)) maxZ = std::max(maxZ, Centre.Z + radius);
  if (Passes(start, sweep, std::numbers::pi / 2)) maxX = std::max(maxX, Centre.X + radius);
  if (Passes(start, sweep, std::numbers::pi)) minZ = std::min(minZ, Centre.Z - radius);
  if (Passes(start, sweep, 3 * std::numbers::pi / 2)) minX = std::min(minX, Centre.X - radius);
}

double TPathArc::Distance(const TPathPoint& point) const {
  const double toCentre = std::hypot(point.Z - Centre.Z, point.X - Centre.X);
  const double ends = std::min(std::hypot(point.Z - From.Z, point.X - From.X),
                               std::hypot(point.Z - To.Z, point.X - To.X));
  if (toCentre == 0 || !Passes(AngleOf(Centre, From), Sweep(), AngleOf(Centre, point))) return ends;
  return std::min(ends, std::fabs(toCentre - Radius()));
}

double SegmentDistance(const TPathPoint& point, const TPathPoint& a, const TPathPoint& b) {
  const double dz = b.Z - a.Z, dx = b.X - a.X;
  const double length2 = dz * dz + dx * dx;
  double t = 0;
  if (length2 > 0)
    t = std::clamp(((point.Z - a.Z) * dz + (point.X - a.X) * dx) / length2, 0.0, 1.0);
  return std::hypot(point.Z - (a.Z + t * dz), point.X - (a.X + t * dx));
}

/*
 * Cuts an arc into equal-angle chords, turning the start offset about the centre and handing each
 * end to the callback.
 */
#include "arcchords.h"

#include <cmath>

void CutArc(const TPathArc& arc, double tolerance, const std::function<void(TPathPoint)>& chord) {
  const double radius = arc.Radius();
  const double sweep = arc.Sweep();
  // Half the longest chord whose sagitta stays within tolerance; half the arc length over it gives
  // the count, e.g. radius 1, tolerance 0.002, quarter sweep: 0.785 / 0.0632 gives 12 chords.
  const double chordLimit = std::sqrt(tolerance * (2 * radius - tolerance));
  const double count =
      chordLimit > 0 ? std::floor(std::fabs(0.5 * sweep * radius) / chordLimit) : 0;
  const long chords = count > 1 ? long(count) : 1;
  // Each chord end is the one before turned about the centre.
  const double step = sweep / double(chords);
  const double cosStep = std::cos(step), sinStep = std::sin(step);
  double z = arc.From.Z - arc.Centre.Z, x = arc.From.X - arc.Centre.X;
  for (long i = 1; i < chords; ++i) {
    const double turnedZ = z * cosStep - x * sinStep;
    x = z * sinStep + x * cosStep;
    z = turnedZ;
    chord({arc.Centre.Z + z, arc.Centre.X + x});
  }
  // The exact end point, so turning errors never shift it.
  chord(arc.To);
}

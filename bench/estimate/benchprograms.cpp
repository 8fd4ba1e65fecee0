#include "benchprograms.h"

#include <algorithm>
#include <cmath>

namespace {

QByteArray Mm(double value) {
  return QByteArray::number(value, 'f', 3);
}

QByteArray Point(double x, double z) {
  return "X" + Mm(x) + " Z" + Mm(z);
}

QList<QByteArray> Start() {
  return {"G21 G18 G90 G54", "M3 S800", "M8", "G4 P0.5"};
}

}  // namespace

// Twenty facing cuts across the end of a 60 mm bar, 0.3 mm deep each.
QList<QByteArray> FacingProgram() {
  QList<QByteArray> lines = Start();
  lines << "G0 " + Point(-62, 1);
  for (int pass = 0; pass < 20; ++pass) {
    const double z = -0.3 * (pass + 1);
    lines << "G0 Z" + Mm(z) << "G1 X-1.000 F" + QByteArray::number(90 + 5 * (pass % 4))
          << "G1 " + Point(-0.5, z + 0.5) << "G0 Z" + Mm(z + 1) << "G0 X-62.000";
  }
  return lines << "M9"
               << "M5"
               << "M30";
}

// Passes along a wavy contour cut into segments of 0.02 to 0.3 mm with
// angles that change a little or a lot: the look-ahead and the corners set
// the speed, not the feed.
QList<QByteArray> ShortSegmentRoughing() {
  QList<QByteArray> lines = Start();
  for (int pass = 0; pass < 12; ++pass) {
    const double depth = -10 - 0.4 * pass;
    double z = 0;
    lines << "G0 " + Point(depth + 2, 1) << "G1 " + Point(depth, 0) + " F260";
    for (int i = 0; i < 700; ++i) {
      const double step = 0.02 + 0.28 * std::fabs(std::sin(i * 0.37));
      z -= step;
      const double x = depth + 0.8 * std::sin(z * 0.9) + ((i % 9 == 0) ? 0.05 : 0);
      lines << "G1 " + Point(x, z);
    }
    lines << "G0 X" + Mm(depth + 3) << "G0 Z1.000";
  }
  return lines << "M9"
               << "M5"
               << "M30";
}

// Grooves and radii: arcs by I/K and by R of 0.5 to 6 mm, both directions,
// joined by short lines.
QList<QByteArray> ArcProgram() {
  QList<QByteArray> lines = Start();
  lines << "G0 " + Point(-20, 1) << "G1 Z0.000 F200";
  double z = 0;
  for (int i = 0; i < 300; ++i) {
    const double radius = 0.5 + 0.25 * (i % 23);
    const bool byR = i % 2 == 0;
    const QByteArray g = i % 3 == 0 ? "G3 " : "G2 ";
    // By I/K a half circle along Z, centre at (x, z - r); by R an arc of
    // 120 degrees, whose chord along Z is r·√3.
    const double chord = byR ? radius * std::sqrt(3.0) : 2 * radius;
    const QByteArray end = Point(-20, z - chord);
    lines << g + end + (byR ? " R" + Mm(radius) : " I0 K" + Mm(-radius));
    z -= chord;
    lines << "G1 Z" + Mm(z - 0.5) + (i % 7 == 0 ? " F150" : i % 7 == 3 ? " F200" : "");
    z -= 0.5;
    if (z < -180) {
      lines << "G0 X-22.000"
            << "G0 Z0.000"
            << "G1 X-20.000";
      z = 0;
    }
  }
  return lines << "G0 X-30.000"
               << "M9"
               << "M5"
               << "M30";
}

// Long passes at a high feed with rapids back, as a threading cycle spelled
// out: the feed and rapids dominate, the ramps matter little.
QList<QByteArray> ThreadingPasses() {
  QList<QByteArray> lines = Start();
  for (int pass = 0; pass < 16; ++pass) {
    const double x = -20 + 0.08 * pass;
    lines << "G0 " + Point(x + 1, 2) << "G0 X" + Mm(x) << "G1 Z-150.000 F480"
          << "G0 X" + Mm(x + 1) << "G0 Z2.000";
  }
  return lines << "M9"
               << "M5"
               << "M30";
}

QList<QByteArray> CamProgram(int lineCount) {
  QList<QByteArray> lines = Start();
  int pass = 0;
  const int body = std::max(int(lines.size()), lineCount - 3);
  while (lines.size() < body) {
    const double start = -2.0 - 0.3 * (pass % 20);
    double x = start, z = 0;
    lines << "G0 " + Point(start, 1) << "G1 Z0.000 F300";
    for (int i = 0; i < 200; ++i) {
      if (i % 40 == 20) {
        lines << "G2 " + Point(x - 0.5, z - 0.5) + " R0.5";
      } else if (i % 40 == 39) {
        lines << "G3 " + Point(x - 0.5, z - 0.5) + " I0 K-0.5";
      } else {
        z -= 0.05 + 0.2 * ((i * 7) % 5) / 4.0;
        x += (i % 7 - 3) * 0.01;
        lines << "G1 " + Point(x, z) + (i % 50 == 0 ? " F400" : i % 50 == 25 ? " F300" : "");
        continue;
      }
      x -= 0.5;
      z -= 0.5;
    }
    lines << "G0 X" + Mm(start + 1) << "G0 Z1.000";
    ++pass;
  }
  lines.resize(body);
  return lines << "M9"
               << "M5"
               << "M30";
}

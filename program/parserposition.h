#pragma once

#include <array>
#include <string_view>

#include "textutil.h"

// Where the controller's G-code parser stands, followed from every command
// line it took (answered "ok"; a refused line changes nothing), in work
// coordinates (mm).
//
// The controller reports its position in whole motor steps, while its
// parser keeps the exact end point of the last move and works a G92 out from
// that point. An offset computed from the reported position is therefore off
// by up to half a step, and the error adds up change after change. Where the
// parser's point is known and lies within half a step of the reported
// position, it is the one to compute from.
//
// An axis is known once a line gave it absolutely (a move in G90, a G92);
// everything the panel cannot follow (a reset, homing, a move to a stored
// place or in machine coordinates, a change of coordinate system or of the
// tool length offset, a line it cannot read) makes the position unknown.
class TParserPosition {
 public:
  // A command line as written (cleaned: no comments, no spaces needed).
  void LineWritten(std::string_view line);
  // The controller started again, homed or lost its position.
  void Forget();
  // The controller set its parser to where the machine stands (a jog cut
  // short, a reset), in whole steps as it reports them: work is that report.
  // Axes known again since (an absolute move) keep their point.
  void Anchor(const TAxisTriple& work);
  bool Known(int axis) const { return AxisKnown[size_t(axis)]; }
  double Work(int axis) const { return AxisWork[size_t(axis)]; }

  // The work position to compute an offset from: per axis the parser's
  // point where known and within half a step (stepsPerMm per axis, with the
  // report's rounding to three decimals) of reported; reported elsewhere.
  TAxisTriple WorkPosition(const TAxisTriple& reported, const TAxisTriple& stepsPerMm) const;
  // The parser's point on axis is known and within half a step of reported.
  bool Matches(size_t axis, double reported, double stepsPerMm) const;

 private:
  void Jog(std::string_view words);
  void Line(std::string_view line);

  std::array<double, 3> AxisWork{};
  std::array<bool, 3> AxisKnown{};
  bool Inches = false;       // G20
  bool Incremental = false;  // G91
  int Motion = 0;            // 0..3, or -1 when no move takes axis words (G80, probing)
  // G54..G59 as 540..590: the one the last line selected (the controller
  // starts in G54). Should it be wrong, the half-step check still holds.
  int System = 540;
};

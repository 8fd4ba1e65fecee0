#pragma once

#include <optional>
#include <string_view>

#include "parserposition.h"

// The controller parser's point, followed from the lines it took, and a
// second one in which the lines it seemed to refuse ran as well. Answers are
// matched to lines by order only: after a lost "ok" a line that ran can
// receive the next line's error. Once an answer was found lost (so answers
// may have shifted), where the first point is not within half a step of the
// reported position and the second is, the second is the one.
class TParserPoints {
 public:
  // A line answered "ok" (or whose lost answer was let go).
  void LineWritten(std::string_view line);
  // A line answered with an error.
  void LineRefused(std::string_view line);
  // An answer was lost: those after it may belong to other lines.
  void AnswersMayHaveShifted() { Shifted = IfRefusedRan.has_value(); }
  void Forget();
  // The parser stands where the machine was reported, in work coordinates.
  void Anchor(const TAxisTriple& work);
  TAxisTriple WorkPosition(const TAxisTriple& reported, const TAxisTriple& stepsPerMm) const;

 private:
  TParserPosition Taken;
  std::optional<TParserPosition> IfRefusedRan;
  bool Shifted = false;
};

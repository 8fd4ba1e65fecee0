/*
 * At the first refusal the second point starts as a copy of the first and then runs every later
 * line, taken or refused; Anchor and Forget drop it and clear the shifted flag.
 */
#include "parserpoints.h"

void TParserPoints::LineWritten(std::string_view line) {
  Taken.LineWritten(line);
  if (IfRefusedRan) IfRefusedRan->LineWritten(line);
}

void TParserPoints::LineRefused(std::string_view line) {
  // The copy is made before the refused line runs, so the two points differ only by refused lines.
  if (!IfRefusedRan) IfRefusedRan = Taken;
  IfRefusedRan->LineWritten(line);
}

void TParserPoints::Forget() {
  Taken.Forget();
  IfRefusedRan.reset();
  Shifted = false;
}

void TParserPoints::Anchor(const TAxisTriple& work) {
  Taken.Anchor(work);
  IfRefusedRan.reset();
  Shifted = false;
}

TAxisTriple TParserPoints::WorkPosition(const TAxisTriple& reported,
                                        const TAxisTriple& stepsPerMm) const {
  TAxisTriple position = Taken.WorkPosition(reported, stepsPerMm);
  if (!IfRefusedRan || !Shifted) return position;
  // An axis takes the second point's work value only where the reported position misses the first
  // point and matches the second.
  const auto choose = [&](size_t axis, double shown, double steps, double& result) {
    if (!Taken.Matches(axis, shown, steps) && IfRefusedRan->Matches(axis, shown, steps))
      result = IfRefusedRan->Work(int(axis));
  };
  choose(0, reported.X, stepsPerMm.X, position.X);
  choose(1, reported.Y, stepsPerMm.Y, position.Y);
  choose(2, reported.Z, stepsPerMm.Z, position.Z);
  return position;
}

#pragma once

#include <functional>

#include "patharc.h"

// Cuts an arc into the straight chords the firmware plans: as many as keep
// the chord's distance from the arc within the arc tolerance ($12), at least
// one; `chord` gets each chord's end, the arc's end last.
void CutArc(const TPathArc& arc, double tolerance, const std::function<void(TPathPoint)>& chord);

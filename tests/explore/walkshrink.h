#pragma once

// Shrinks a failing walk to a short one that fails the same way: delta
// debugging over the step list, then single steps out, then the waits
// shortened.

#include <functional>

#include "walkstep.h"

struct TShrinkResult {
  TWalkSteps Steps;
  int Tries = 0;
};

// fails: whether a list of steps still fails the same way. At most budget
// replays are made; the shortest failing list found by then is returned.
TShrinkResult ShrinkSteps(const TWalkSteps& steps,
                          const std::function<bool(const TWalkSteps&)>& fails, int budget);

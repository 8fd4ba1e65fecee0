/*
 * Reduces a failing step list in three passes that share one replay budget: chunk removal by delta
 * debugging, removal of single steps, then halving of waits. Every candidate goes through Try,
 * which counts the replay and returns false once the budget is spent. A pass that runs out
 * therefore keeps the last list that still failed, and ShrinkSteps reports how many replays were
 * used.
 */
#include "walkshrink.h"

#include <algorithm>

namespace {

class TShrinker {
 public:
  TShrinker(const std::function<bool(const TWalkSteps&)>& fails, int budget)
      : Fails(fails), Budget(budget) {}

  bool Try(const TWalkSteps& candidate) {
    if (Tries >= Budget) return false;
    ++Tries;
    return Fails(candidate);
  }
  bool Spent() const { return Tries >= Budget; }

  // Zeller's ddmin: drop chunks, or keep only one chunk, refining the chunks
  // until single steps.
  TWalkSteps DeltaDebug(TWalkSteps steps) {
    size_t parts = 2;
    while (steps.size() >= 2 && !Spent()) {
      // Chunk size rounded up: 10 steps in 4 parts gives chunks of 3 starting at 0, 3, 6 and 9,
      // the last holding one step.
      const size_t chunk = (steps.size() + parts - 1) / parts;
      bool reduced = false;
      for (size_t start = 0; start < steps.size() && !Spent(); start += chunk) {
        const size_t end = std::min(steps.size(), start + chunk);
        TWalkSteps only(steps.begin() + qsizetype(start), steps.begin() + qsizetype(end));
        // With two parts, keeping one chunk equals dropping the other, so keeping a single chunk
        // is first tried at three parts.
        if (parts > 2 && Try(only)) {
          steps = only;
          parts = 2;
          reduced = true;
          break;
        }
        TWalkSteps without = steps;
        without.erase(without.begin() + qsizetype(start), without.begin() + qsizetype(end));
        if (Try(without)) {
          steps = without;
          // After a removal the number of parts drops by one, never below two.
          parts = std::max<size_t>(parts - 1, 2);
          reduced = true;
          break;
        }
      }
      if (reduced) continue;
      // Already at single steps and nothing could go: the list is minimal for this pass.
      if (parts >= steps.size()) break;
      parts = std::min(steps.size(), parts * 2);
    }
    return steps;
  }

  // Each step out on its own, from the end, until none can go.
  TWalkSteps OneByOne(TWalkSteps steps) {
    for (bool again = true; again && !Spent();) {
      again = false;
      // Walking from the end keeps the indices below i valid after an erase.
      for (size_t i = steps.size(); i-- > 0 && !Spent();) {
        TWalkSteps without = steps;
        without.erase(without.begin() + qsizetype(i));
        if (Try(without)) {
          steps = without;
          again = true;
        }
      }
    }
    return steps;
  }

  // Waits and jog holds as short as they can be: halved while it fails.
  TWalkSteps ShortenWaits(TWalkSteps steps) {
    for (size_t i = 0; i < steps.size() && !Spent(); ++i) {
      if (steps[i].Kind != TStepKind::Advance && steps[i].Kind != TStepKind::Jog) continue;
      while (steps[i].Number > 20 && !Spent()) {
        TWalkSteps shorter = steps;
        // Halved and rounded down to tens: 800 gives 400, 200, 100, 50, 20 and stops there; 1500
        // gives 750, 370, 180, 90, 40, 20. The first halving that no longer fails ends that step.
        shorter[i].Number = steps[i].Number / 2 / 10 * 10;
        if (!Try(shorter)) break;
        steps = shorter;
      }
    }
    return steps;
  }

  int Tries = 0;

 private:
  // Held by reference, so it lives only as long as the function passed to ShrinkSteps.
  const std::function<bool(const TWalkSteps&)>& Fails;
  int Budget;
};

}  // namespace

TShrinkResult ShrinkSteps(const TWalkSteps& steps,
                          const std::function<bool(const TWalkSteps&)>& fails, int budget) {
  TShrinker shrinker(fails, budget);
  TWalkSteps shrunk = shrinker.DeltaDebug(steps);
  shrunk = shrinker.OneByOne(shrunk);
  shrunk = shrinker.ShortenWaits(shrunk);
  return {shrunk, shrinker.Tries};
}

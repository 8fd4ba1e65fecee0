#pragma once

// A walk from a seed and, when it fails, its shrinking: what the bounded
// test and the long exploration share.

#include <QString>
#include <optional>
#include <set>

#include "walkchecks.h"
#include "walkstep.h"

struct TFinding {
  quint64 Seed = 0;
  TWalkFailure Failure;
  TWalkSteps Steps;   // the walk up to the failing step
  TWalkSteps Shrunk;  // the shortest list found that fails the same way
  std::optional<TWalkFailure> ShrunkFailure;
  int Tries = 0;
};

struct TSeedResult {
  std::optional<TFinding> Finding;
  int StepsDone = 0;
  QStringList Ignored;  // invariants that failed and were passed over
  QString Error;        // the rig did not start
};

std::optional<TWalkFailure> ReplaySteps(const TWalkSteps& steps,
                                        const std::set<QString>& ignored = {});
// Walks stepCount steps from seed; a failure is shrunk with at most
// shrinkBudget replays (0: not shrunk).
TSeedResult ExploreSeed(quint64 seed, int stepCount, int shrinkBudget,
                        const std::set<QString>& ignored = {});
QString FindingText(const TFinding& finding);

/*
 * Runs one seeded walk and, when it fails, shrinks the failing steps by replaying candidate lists,
 * each in a fresh walker. The shrunk list is then replayed once more to record how it fails now.
 * ReplaySteps serves both as the shrink predicate's replay and as that final check, and
 * FindingText renders the finding for a report.
 */
#include "walksession.h"

#include "walker.h"
#include "walkshrink.h"

std::optional<TWalkFailure> ReplaySteps(const TWalkSteps& steps, const std::set<QString>& ignored) {
  TWalker walker;
  walker.Ignored = ignored;
  const TWalkOutcome outcome = walker.Replay(steps);
  // A rig that did not start comes back as a failure named "start", so the caller reads one
  // optional for both cases.
  if (!outcome.StartError.isEmpty())
    return TWalkFailure{QStringLiteral("start"), QString(), outcome.StartError};
  return outcome.Failure;
}

TSeedResult ExploreSeed(quint64 seed, int stepCount, int shrinkBudget,
                        const std::set<QString>& ignored) {
  TSeedResult result;
  TWalkOutcome outcome;
  {
    TWalker walker;
    walker.Ignored = ignored;
    outcome = walker.RandomWalk(seed, stepCount);
  }
  result.StepsDone = int(outcome.Steps.size());
  result.Ignored = outcome.Ignored;
  result.Error = outcome.StartError;
  if (!outcome.Failure) return result;
  TFinding finding;
  finding.Seed = seed;
  finding.Failure = *outcome.Failure;
  finding.Steps = outcome.Steps;
  // With a budget of 0 the shrunk list stays the whole walk.
  finding.Shrunk = outcome.Steps;
  if (shrinkBudget > 0) {
    const QString name = finding.Failure.Name();
    const TShrinkResult shrunk = ShrinkSteps(
        outcome.Steps,
        [&](const TWalkSteps& steps) {
          const auto failure = ReplaySteps(steps, ignored);
          // Only the failure name has to match. A candidate that passes or fails a different
          // invariant is rejected, whatever its detail text.
          return failure && failure->Name() == name;
        },
        shrinkBudget);
    finding.Shrunk = shrunk.Steps;
    finding.Tries = shrunk.Tries;
  }
  // Replayed again because timing can let the shrunk walk pass; FindingText reports that case
  // instead of a failure.
  finding.ShrunkFailure = ReplaySteps(finding.Shrunk, ignored);
  result.Finding = finding;
  return result;
}

QString FindingText(const TFinding& finding) {
  QString text = QStringLiteral(
                     "seed %1: %2: %3\n  walk (%4 steps): %5\n  shrunk (%6 steps, %7 "
                     "replays): %8\n")
                     .arg(finding.Seed)
                     .arg(finding.Failure.Name(), finding.Failure.Detail)
                     .arg(finding.Steps.size())
                     .arg(StepsText(finding.Steps))
                     .arg(finding.Shrunk.size())
                     .arg(finding.Tries)
                     .arg(StepsText(finding.Shrunk));
  if (finding.ShrunkFailure)
    text += QStringLiteral("  shrunk fails: %1: %2\n")
                .arg(finding.ShrunkFailure->Name(), finding.ShrunkFailure->Detail);
  else
    text += QStringLiteral("  the shrunk walk passes on replay (timing)\n");
  return text;
}

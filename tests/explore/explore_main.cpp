// velmora-explore <steps> [seed] [--walk N] [--ignore name,name] [--shrink N]
// velmora-explore --replay "<step>; <step>; ..."
//
// The long exploration: random walks of N steps each (1000 by default) from
// consecutive seeds until <steps> steps are done; prints the steps per second
// and every invariant that failed, with the first failing walk of each shrunk
// to a short one. Failures of the invariants named by --ignore are counted
// and passed over, so that a known fault does not hide the next one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <map>

#include "cnc.h"
#include "walkchecks.h"
#include "walker.h"
#include "walksession.h"

namespace {

void Say(const QString& text) {
  std::fputs(qPrintable(text), stdout);
  std::fflush(stdout);
}

// Carries out the steps with every step, the wire and the sender's
// messages printed.
int Replay(const QString& text) {
  QString error;
  const TWalkSteps steps = ParseSteps(text, &error);
  if (!error.isEmpty()) {
    Say(error + u'\n');
    return 2;
  }
  TWalker walker;
  walker.OnTrace = [](const QString& line) { Say(QStringLiteral("step %1\n").arg(line)); };
  walker.OnWire = [](const QString& line) { Say(QStringLiteral("     %1\n").arg(line)); };
  const TWalkOutcome outcome = walker.Replay(steps);
  if (!outcome.StartError.isEmpty()) Say(outcome.StartError + u'\n');
  if (outcome.Failure)
    Say(QStringLiteral("FAILED %1: %2\n").arg(outcome.Failure->Name(), outcome.Failure->Detail));
  else
    Say(QStringLiteral("passed\n"));
  return outcome.Failure ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--replay")) return Replay(args.value(1));
  qint64 total = 0;
  quint64 seed = 1;
  int walkSteps = 1000;
  int shrinkBudget = 300;
  std::set<QString> ignored;
  QStringList positional;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QLatin1String("--walk") && i + 1 < args.size()) {
      walkSteps = args[++i].toInt();
    } else if (arg == QLatin1String("--shrink") && i + 1 < args.size()) {
      shrinkBudget = args[++i].toInt();
    } else if (arg == QLatin1String("--ignore") && i + 1 < args.size()) {
      for (const QString& name : args[++i].split(u',', Qt::SkipEmptyParts)) ignored.insert(name);
    } else {
      positional << arg;
    }
  }
  total = positional.value(0).toLongLong();
  if (positional.size() > 1) seed = positional[1].toULongLong();
  if (total <= 0 || walkSteps <= 0) {
    std::fprintf(stderr,
                 "usage: velmora-explore <steps> [seed] [--walk N] [--ignore name,name] "
                 "[--shrink N]\n");
    return 2;
  }

  std::map<QString, int> failures;  // invariant: walks that failed it
  std::map<QString, int> passedOver;
  std::map<QString, TFinding> first;
  qint64 done = 0;
  int walks = 0;
  qint64 walkMs = 0;
  QElapsedTimer clock;
  clock.start();
  for (quint64 next = seed; done < total; ++next) {
    QElapsedTimer walkClock;
    walkClock.start();
    const int steps = int(std::min<qint64>(walkSteps, total - done));
    // Only the first failure of each invariant is shrunk.
    TSeedResult result = ExploreSeed(next, steps, 0, ignored);
    walkMs += walkClock.elapsed();
    ++walks;
    done += std::max(result.StepsDone, 1);
    if (!result.Error.isEmpty()) {
      Say(QStringLiteral("seed %1: the rig did not start: %2\n").arg(next).arg(result.Error));
      return 1;
    }
    for (const QString& name : result.Ignored) ++passedOver[name];
    if (walks % 100 == 0)
      Say(QStringLiteral("progress: %1 steps, %2 walks, %3 steps per second\n")
              .arg(done)
              .arg(walks)
              .arg(double(done) * 1000.0 / double(std::max<qint64>(walkMs, 1)), 0, 'f', 1));
    if (!result.Finding) continue;
    const QString invariant = result.Finding->Failure.Name();
    if (failures[invariant]++ == 0) {
      TSeedResult shrunk = ExploreSeed(next, steps, shrinkBudget, ignored);
      const TFinding& finding = shrunk.Finding ? *shrunk.Finding : *result.Finding;
      first[invariant] = finding;
      Say(QStringLiteral("found %1\n").arg(FindingText(finding)));
    }
  }
  const double seconds = double(walkMs) / 1000.0;
  Say(QStringLiteral("steps = %1\nwalks = %2\nseeds = %3..%4\nwalk_seconds = %5\n"
                     "steps_per_second = %6\nelapsed_seconds = %7\n")
          .arg(done)
          .arg(walks)
          .arg(seed)
          .arg(seed + quint64(walks) - 1)
          .arg(seconds, 0, 'f', 1)
          .arg(seconds > 0 ? double(done) / seconds : 0, 0, 'f', 1)
          .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1));
  for (const auto& [name, count] : failures)
    Say(QStringLiteral("failed %1 = %2 walks; shortest: %3\n")
            .arg(name)
            .arg(count)
            .arg(StepsText(first[name].Shrunk)));
  for (const auto& [name, count] : passedOver)
    Say(QStringLiteral("passed over %1 = %2 walks\n").arg(name).arg(count));
  if (failures.empty())
    Say(passedOver.empty() ? QStringLiteral("found nothing\n")
                           : QStringLiteral("found nothing beyond what was passed over\n"));
  return failures.empty() ? 0 : 1;
}

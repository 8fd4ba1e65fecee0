// An operator who tries everything: seeded random walks of the operator's
// touches and the controller's events against the simulator, with the
// invariants checked after every step; and the short walks earlier
// explorations shrank their failures to, each a case of its own.
#include <QtTest>

#include "walker.h"
#include "walksession.h"

namespace {

constexpr int StepsPerSeed = 400;
// Replays spent on shrinking a failing walk of the bounded run.
constexpr int ShrinkBudget = 80;

}  // namespace

class TestExplore : public QObject {
  Q_OBJECT

 private slots:
  void boundedWalk_data() {
    QTest::addColumn<quint64>("seed");
    for (quint64 seed : {1, 2, 3, 4, 5, 6, 7, 8})
      QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
  }
  void boundedWalk() {
    QFETCH(quint64, seed);
    const TSeedResult result = ExploreSeed(seed, StepsPerSeed, ShrinkBudget);
    QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
    if (result.Finding) QFAIL(qPrintable(FindingText(*result.Finding)));
    QCOMPARE(result.StepsDone, StepsPerSeed);
  }

  void foundCases_data() {
    QTest::addColumn<QString>("steps");
    QTest::newRow("nothing happens") << QStringLiteral("Kill Alarm; Advance 500");
  }
  void foundCases() {
    QFETCH(QString, steps);
    QString error;
    const TWalkSteps walk = ParseSteps(steps, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList trace;
    TWalker walker;
    walker.OnTrace = [&trace](const QString& line) { trace << line; };
    const TWalkOutcome outcome = walker.Replay(walk);
    QVERIFY2(outcome.StartError.isEmpty(), qPrintable(outcome.StartError));
    if (outcome.Failure)
      QFAIL(qPrintable(
          QStringLiteral("%1: %2\n%3")
              .arg(outcome.Failure->Name(), outcome.Failure->Detail, trace.join(u'\n'))));
  }
};

QTEST_GUILESS_MAIN(TestExplore)
#include "tst_explore.moc"

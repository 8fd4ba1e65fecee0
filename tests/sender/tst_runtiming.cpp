// The run's timing in the sender: the time left from the model's time of the
// lines not yet answered, stretched by the pace the run keeps, with holds
// not counted as running time. Times are given, not waited for.
#include <QtTest>

#include "programlines.h"
#include "runtiming.h"

namespace {

// Four 10 mm moves at F300, each reversing the one before: 2.5 s each from
// rest to rest (0.5 s up, 7.5 mm at 5 mm/s, 0.5 s down), 10 s in all.
const QByteArray FourReversals = "G1 X-10 F300\nG1 X0\nG1 X-10\nG1 X0";

TPlannerSettings OneBlock() {
  TPlannerSettings settings;
  settings.PlannerBlocks = 1;  // a line is answered when the move before it is done
  return settings;
}

}  // namespace

class TestRunTiming : public QObject {
  Q_OBJECT

 private slots:
  void timeLeftCountsDownWithoutHolds();
  void paceStretchesWhatIsLeft();
  void timeFromALine();
  void durationTexts_data();
  void durationTexts();
};

void TestRunTiming::timeLeftCountsDownWithoutHolds() {
  const std::vector<TGCodeLine> lines = ProgramLines(FourReversals);
  TRunTiming timing;
  timing.Restart(lines, TPlannerSettings{});
  QVERIFY(timing.Ready());
  QCOMPARE(timing.Estimate().Total, 10.0);
  QCOMPARE(timing.SecondsLeft(0), -1.0);  // no run

  timing.Begin(0, 1000);
  QCOMPARE(timing.SecondsLeft(1000), 10.0);
  // The stock planner takes all four at once: answered at the start.
  for (qsizetype line = 0; line < 4; ++line) timing.Answered(line, 1000);
  QCOMPARE(timing.LinesAnswered(), 4);
  QCOMPARE(timing.SecondsLeft(5000), 6.0);
  timing.SetPaused(true, 5000);
  QCOMPARE(timing.SecondsLeft(9000), 6.0);
  timing.SetPaused(false, 9000);
  QCOMPARE(timing.SecondsLeft(10000), 5.0);
  QCOMPARE(timing.SecondsLeft(30000), 0.0);
  timing.Stood();
  QCOMPARE(timing.SecondsLeft(30000), 0.0);
}

// With one planner block line n is answered when move n - 1 is done, at
// 2.5·n s of model time. A run at half the speed (feed override 50 %)
// answers them at 5 s, 10 s, 15 s: the pace is 2, so the last move's 2.5 s
// take 5 s.
void TestRunTiming::paceStretchesWhatIsLeft() {
  const std::vector<TGCodeLine> lines = ProgramLines(FourReversals);
  TRunTiming timing;
  timing.Restart(lines, OneBlock());
  QCOMPARE(timing.Estimate().AnsweredAt(3), 7.5);
  timing.Begin(0, 0);
  timing.Answered(0, 0);
  timing.Answered(1, 5000);
  QCOMPARE(timing.Pace(), 1.0);  // too short a stretch to tell
  timing.Answered(2, 10000);
  timing.Answered(3, 15000);
  QCOMPARE(timing.Pace(), 2.0);
  QCOMPARE(timing.SecondsLeft(15000), 5.0);
  QCOMPARE(timing.SecondsLeft(17000), 3.0);
}

// The question before a run from a line: the time from it to the end, and
// the tool changes the time leaves out. T2 stops the machine between the
// second and third move, which are reversals anyway: 2.5 s each still.
void TestRunTiming::timeFromALine() {
  const std::vector<TGCodeLine> lines = ProgramLines("G1 X-10 F300\nG1 X0\nT2 M6\nG1 X-10\nG1 X0");
  TRunTiming timing;
  QCOMPARE(timing.FromLineText(0), QString());
  timing.Restart(lines, TPlannerSettings{});
  QCOMPARE(timing.FromLineText(1),
           QStringLiteral(
               "Machine time from here 0:00:08 of 0:00:10, without the program's tool change"));
  QCOMPARE(timing.Estimate().FromLine(3), 5.0);
}

void TestRunTiming::durationTexts_data() {
  QTest::addColumn<double>("seconds");
  QTest::addColumn<QString>("text");
  QTest::newRow("unknown") << -1.0 << "-:--:--";
  QTest::newRow("nothing") << 0.0 << "0:00:00";
  QTest::newRow("rounded to the second") << 59.6 << "0:01:00";
  QTest::newRow("hours") << 3 * 3600.0 + 25 * 60 + 7 << "3:25:07";
  QTest::newRow("beyond a day") << 27 * 3600.0 << "27:00:00";
}

void TestRunTiming::durationTexts() {
  QFETCH(double, seconds);
  QFETCH(QString, text);
  QCOMPARE(DurationText(seconds), text);
}

QTEST_GUILESS_MAIN(TestRunTiming)
#include "tst_runtiming.moc"

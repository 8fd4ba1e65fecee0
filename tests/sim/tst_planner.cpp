// The firmware's planner and stepping in simulated time: trapezoids and
// triangles within a block, junction speeds from $11, look-ahead over the
// planner's blocks, arcs cut by $12, the feed override and a program of
// several phases, against figures worked out by hand.
//
// Stock settings unless a row says otherwise: $120..$122 = 10 mm/s²,
// $110..$112 = 500 mm/min, $11 = 0.010 mm, 250 steps/mm (0.004 mm a step;
// a step is made once its whole distance is covered, so reported positions
// are the distance rounded down to 0.004 mm). F300 is 5 mm/s: 0.5 s and
// 1.25 mm to reach it from rest (v²/2a), as much to stop.

#include <QtTest>

#include "simfixture.h"

namespace {

// Status reports at chosen times after the program was sent.
struct TTimedRun {
  explicit TTimedRun(const TSimBuild& build = {}) : F(build) {}
  QByteArray At(double ms) {
    F.Wait(ms - Now);
    Now = ms;
    return F.Status();
  }
  TSimFixture F;
  double Now = 0;
};

// "ms MPos FS": at ms after the start the report shows this position and speed.
void CheckPoint(TTimedRun& run, const QByteArray& check) {
  const QList<QByteArray> parts = check.split(' ');
  const QByteArray report = run.At(parts[0].toDouble());
  QVERIFY2(Field(report, "MPos") == parts[1] && Field(report, "FS") == parts[2] + ",0",
           check + " got " + report);
}

// The machine still runs 2 ms before `seconds` and stands idle 2 ms after.
void CheckEnd(TTimedRun& run, double seconds) {
  const QByteArray before = run.At(seconds * 1000 - 2);
  QVERIFY2(StateOf(before) == "Run", "just before the end: " + before);
  const QByteArray after = run.At(seconds * 1000 + 2);
  QVERIFY2(StateOf(after) == "Idle", "just after the end: " + after);
}

}  // namespace

class TestSimPlanner : public QObject {
  Q_OBJECT

 private slots:
  void speedProfiles_data();
  void speedProfiles();
  void feedOverrideMidRun();
  void arcSegments_data();
  void arcSegments();
  void handWorkedProgram();
};

void TestSimPlanner::speedProfiles_data() {
  QTest::addColumn<QByteArray>("setup");  // settings, answered before the time starts
  QTest::addColumn<int>("plannerBlocks");
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<QByteArrayList>("checks");  // "ms MPos FS"
  QTest::addColumn<double>("endSeconds");

  // 20 mm: 1.25 mm up to speed (0.5 s), 17.5 mm at 5 mm/s (3.5 s), 1.25 mm
  // down (0.5 s): 4.5 s. At 0.3 s: ½·10·0.3² = 0.45 mm at 3 mm/s; at 2 s:
  // 1.25 + 1.5·5 = 8.75 mm; at 4.2 s: 18.75 + 5·0.2 - ½·10·0.2² = 19.55 mm
  // at 3 mm/s.
  QTest::newRow("a trapezoid: accelerate, cruise, decelerate")
      << QByteArray() << 15 << QByteArray("G1 X-20 F300\n")
      << QByteArrayList{"300 -0.448,0.000,0.000 180", "2000 -8.748,0.000,0.000 300",
                        "4200 -19.548,0.000,0.000 180"}
      << 4.5;
  // 2 mm is less than the 2.5 mm it takes to reach 5 mm/s and stop again:
  // the peak is at 1 mm, v² = 2·10·1, v = 4.472 mm/s (268 mm/min), after
  // √(2·1/10) = 0.4472 s; 0.8944 s in all. At 0.2 s: 0.2 mm at 2 mm/s; at
  // 0.6 s, 0.1528 s after the peak: 1 + 4.472·0.1528 - 5·0.1528² = 1.5666 mm
  // at 4.472 - 1.528 = 2.944 mm/s (177 mm/min).
  QTest::newRow("a triangle: too short to reach its feed")
      << QByteArray() << 15 << QByteArray("G1 X-2 F300\n")
      << QByteArrayList{"200 -0.200,0.000,0.000 120", "600 -1.564,0.000,0.000 177"} << 0.8944;
  // G0 runs at $110: 500 mm/min = 8.333 mm/s, 0.8333 s and 3.472 mm to
  // reach it, as much to stop; 10 - 6.944 = 3.056 mm between at full speed
  // (0.3667 s): 2.0333 s. At 1 s: 3.472 + 8.333·0.1667 = 4.861 mm.
  QTest::newRow("a rapid at the axes' rate")
      << QByteArray() << 15 << QByteArray("G0 X-10\n")
      << QByteArrayList{"1000 -4.860,0.000,0.000 500"} << 2.0333;
  // 3 mm in X and 4 mm in Z: 5 mm along (0.6, 0.8). With $122 = 5 the Z
  // axis allows 5/0.8 = 6.25 mm/s² along the move (X would allow 16.7):
  // 5²/(2·6.25) = 2 mm (0.8 s) up and as much down, 1 mm (0.2 s) at 5 mm/s:
  // 1.8 s. At 0.8 s: 2 mm along, X-1.2 Z-1.6.
  QTest::newRow("the slower axis limits the acceleration along a diagonal")
      << QByteArray("$122=5\n") << 15 << QByteArray("G1 X-3 Z-4 F300\n")
      << QByteArrayList{"800 -1.200,0.000,-1.600 300"} << 1.8;
  // Two moves at a right angle: θ = 90°, sin(θ/2) = 0.7071, the junction's
  // direction (1, 0, -1)/√2 allows 10/0.7071 = 14.142 mm/s²:
  // v² = 14.142·0.01·0.7071/(1 - 0.7071) = 0.3414, v = 0.5843 mm/s (35
  // mm/min). Each block: 0.5 s up (1.25 mm), down to the junction speed in
  // (5 - 0.5843)/10 = 0.4416 s over (25 - 0.3414)/20 = 1.2329 mm, the other
  // 7.5171 mm at 5 mm/s (1.5034 s): 2.4450 s; 4.8900 s for both. At 2.445 s
  // the corner was just passed.
  QTest::newRow("a right angle: the junction speed from $11")
      << QByteArray() << 15 << QByteArray("G1 X-10 F300\nG1 Z-10\n")
      << QByteArrayList{"2445 -10.000,0.000,0.000 35"} << 4.8900;
  // $11 = 0.1: v² = 3.414, v = 1.8478 mm/s; down to it in 0.3152 s over
  // 1.0793 mm, 7.6707 mm at 5 mm/s (1.5341 s): 2.3494 s a block, 4.6987 s.
  // At 2.35 s, 0.6 ms after the corner: 1.8478 + 10·0.0006 mm/s = 111 mm/min.
  QTest::newRow("a right angle with a larger junction deviation")
      << QByteArray("$11=0.1\n") << 15 << QByteArray("G1 X-10 F300\nG1 Z-10\n")
      << QByteArrayList{"2350 -10.000,0.000,0.000 111"} << 4.6987;
  // A reversal stops: each 10 mm block takes 0.5 + 0.5 + 7.5/5 = 2.5 s.
  QTest::newRow("a reversal stops between the blocks")
      << QByteArray() << 15 << QByteArray("G1 X-10 F300\nG1 X0\n")
      << QByteArrayList{"2500 -10.000,0.000,0.000 0"} << 5.0;
  // Ten collinear 2 mm blocks, all in the planner: the look-ahead runs them
  // as the one 20 mm move above (4.5 s, 8.75 mm at 2 s).
  QTest::newRow("collinear segments run through at full speed")
      << QByteArray() << 15
      << QByteArray(
             "G1 X-2 F300\nG1 X-4\nG1 X-6\nG1 X-8\nG1 X-10\nG1 X-12\nG1 X-14\nG1 X-16\nG1 "
             "X-18\nG1 X-20\n")
      << QByteArrayList{"2000 -8.748,0.000,0.000 300"} << 4.5;
  // The same with a planner of one block: each segment starts and ends at
  // rest, a triangle of 0.8944 s; 8.944 s. At 1 s, 0.1056 s into the second:
  // 2 + ½·10·0.1056² = 2.0557 mm at 1.056 mm/s (63 mm/min).
  QTest::newRow("the same with one block of look-ahead stops between them")
      << QByteArray() << 1
      << QByteArray(
             "G1 X-2 F300\nG1 X-4\nG1 X-6\nG1 X-8\nG1 X-10\nG1 X-12\nG1 X-14\nG1 X-16\nG1 "
             "X-18\nG1 X-20\n")
      << QByteArrayList{"1000 -2.052,0.000,0.000 63"} << 8.9443;
}

void TestSimPlanner::speedProfiles() {
  QFETCH(QByteArray, setup);
  QFETCH(int, plannerBlocks);
  QFETCH(QByteArray, program);
  QFETCH(QByteArrayList, checks);
  QFETCH(double, endSeconds);
  TSimBuild build;
  build.PlannerBlocks = plannerBlocks;
  TTimedRun run(build);
  run.F.Send(setup);
  run.F.Send(program);
  for (const QByteArray& check : checks) CheckPoint(run, check);
  CheckEnd(run, endSeconds);
}

// 20 mm at F300; at 2 s (8.75 mm, cruising) the feed override goes to 50 %:
// down from 5 to 2.5 mm/s in 0.25 s over (25 - 6.25)/20 = 0.9375 mm, so at
// 2.25 s: 9.6875 mm. At 4.25 s (14.6875 mm) back to 100 %: up again in
// 0.25 s over 0.9375 mm (15.625 mm at 4.5 s); 1.25 mm to stop at the end,
// and 20 - 15.625 - 1.25 = 3.125 mm at 5 mm/s (0.625 s) between: the move
// ends at 4.5 + 0.625 + 0.5 = 5.625 s.
void TestSimPlanner::feedOverrideMidRun() {
  TTimedRun run;
  run.F.Send("G1 X-20 F300\n");
  CheckPoint(run, "2000 -8.748,0.000,0.000 300");
  for (int i = 0; i < 5; ++i) run.F.Send("\x92");  // -10 %, one pass each
  QCOMPARE(run.F.Sim.FeedOverride(), 50);
  CheckPoint(run, "2250 -9.684,0.000,0.000 150");
  CheckPoint(run, "4250 -14.684,0.000,0.000 150");
  run.F.Send("\x90");
  CheckPoint(run, "4500 -15.624,0.000,0.000 300");
  CheckEnd(run, 5.625);
}

// The firmware cuts an arc into floor(½·travel·r / √(tol·(2r - tol)))
// straight segments: chords whose middle stays within $12 of the arc.
void TestSimPlanner::arcSegments_data() {
  QTest::addColumn<QByteArray>("setup");
  QTest::addColumn<QByteArray>("arc");
  QTest::addColumn<int>("segments");
  // 31.416 / √(0.002·19.998) = 31.416 / 0.19999 = 157.09
  QTest::newRow("full circle, r 10, $12 0.002")
      << QByteArray() << QByteArray("G2 X0 Y0 I10 J0 F300\n") << 157;
  // 15.708 / 0.19999 = 78.54
  QTest::newRow("half circle") << QByteArray() << QByteArray("G2 X20 Y0 I10 J0 F300\n") << 78;
  // 31.416 / √(0.01·19.99) = 31.416 / 0.44710 = 70.27
  QTest::newRow("full circle, $12 0.01")
      << QByteArray("$12=0.01\n") << QByteArray("G2 X0 Y0 I10 J0 F300\n") << 70;
  // 0.7854 / √(0.002·1.998) = 0.7854 / 0.063214 = 12.42, in the lathe plane
  QTest::newRow("quarter circle, r 1, G18")
      << QByteArray() << QByteArray("G18 G2 X-1 Z-1 I0 K-1 F300\n") << 12;
}

void TestSimPlanner::arcSegments() {
  QFETCH(QByteArray, setup);
  QFETCH(QByteArray, arc);
  QFETCH(int, segments);
  TSimFixture f;
  f.Send(setup);
  const qint64 before = f.Sim.BlocksPlanned();
  QByteArray answer = f.Send(arc);
  answer += f.Wait(30000);
  QCOMPARE(answer, QByteArray("ok\r\n"));
  QCOMPARE(f.Sim.BlocksPlanned() - before, segments);
}

// A program of several phases, by hand (see the rows above for the
// pieces), 7.5433 s in all:
//   G1 X-10 F300   from rest, down to the right-angle junction: 2.4450 s
//   G1 Z-10        from the junction speed to rest:             2.4450 s
//   G4 P0.5        waits for the machine to stand, then 0.5 s
//   G0 X-20        8.333 mm/s; the next block is straight on and runs at
//                  5 mm/s but, 1 mm long, can enter at only √(2·10·1) =
//                  4.472 mm/s: up in 0.8333 s (3.472 mm), down from 8.333
//                  to 4.472 mm/s in 0.3861 s ((69.44 - 20)/20 = 2.472 mm),
//                  10 - 3.472 - 2.472 = 4.056 mm at 8.333 mm/s (0.4867 s):
//                  1.7061 s
//   G1 X-21        down from 4.472 mm/s to rest over its 1 mm: 0.4472 s
// At 5.2 s the machine stands in the dwell at X-10 Z-10; at 6.39 s, 1 s
// after the dwell, the rapid has run 3.472 + 8.333·0.1667 = 4.861 mm.
void TestSimPlanner::handWorkedProgram() {
  TTimedRun run;
  run.F.Send("G1 X-10 F300\nG1 Z-10\nG4 P0.5\nG0 X-20\nG1 X-21 F300\n");
  CheckPoint(run, "2445 -10.000,0.000,0.000 35");
  const QByteArray dwell = run.At(5200);
  QVERIFY2(dwell.startsWith("<Idle|MPos:-10.000,0.000,-10.000|FS:0,0"), dwell);
  CheckPoint(run, "6390 -14.860,0.000,-10.000 500");
  CheckEnd(run, 7.5433);
  QVERIFY(run.At(8000).startsWith("<Idle|MPos:-21.000,0.000,-10.000|"));
}

QTEST_GUILESS_MAIN(TestSimPlanner)
#include "tst_planner.moc"

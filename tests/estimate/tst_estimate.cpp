// The run-time estimate against figures worked out by hand.
//
// Stock settings unless a row says otherwise: $120/$122 = 10 mm/s²,
// $110/$112 = 500 mm/min, $11 = 0.010 mm, $12 = 0.002 mm, 250 steps/mm, 15
// planner blocks. F300 is 5 mm/s: 0.5 s and 1.25 mm to reach it from rest
// (v/a, v²/2a), as much to stop.

#include <QtTest>
#include <cmath>

#include "runestimator.h"

Q_DECLARE_METATYPE(TPlannerSettings)

namespace {

TRunEstimate EstimateOf(const QByteArray& program, const TPlannerSettings& settings = {}) {
  const QList<QByteArray> lines = program.split('\n');
  TRunEstimator estimator(settings);
  return estimator.Estimate(lines.size(), [&](qsizetype i) {
    return std::string_view(lines[i].constData(), size_t(lines[i].size()));
  });
}

TPlannerSettings WithBlocks(int blocks) {
  TPlannerSettings settings;
  settings.PlannerBlocks = blocks;
  return settings;
}

}  // namespace

class TestEstimate : public QObject {
  Q_OBJECT

 private slots:
  void handWorked_data();
  void handWorked();
  void answersAndTimeLeft();
  void stopsAndOperatorTime();
  void fullCircleInChords();
};

void TestEstimate::handWorked_data() {
  QTest::addColumn<TPlannerSettings>("settings");
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<double>("seconds");

  const TPlannerSettings stock;
  // 20 mm: 1.25 mm up (0.5 s), 17.5 mm at 5 mm/s (3.5 s), 1.25 mm down (0.5 s).
  QTest::newRow("one move: accelerate, cruise, decelerate")
      << stock << QByteArray("G1 X-20 F300") << 4.5;
  // 2 mm < 2.5 mm: the peak is halfway, v² = 2·10·1, v = 4.4721 mm/s after
  // 0.44721 s; as long down.
  QTest::newRow("too short to reach its feed") << stock << QByteArray("G1 X-2 F300") << 0.894427;
  // G0 at 500 mm/min = 8.3333 mm/s: 0.83333 s and 3.4722 mm up, as much
  // down, 10 - 6.9444 = 3.0556 mm at full speed (0.36667 s).
  QTest::newRow("a rapid at the axes' rate") << stock << QByteArray("G0 X-10") << 2.033333;
  // 3 mm X, 4 mm Z: 5 mm along (0.6, 0.8); with $122 = 5 the Z axis allows
  // 5/0.8 = 6.25 mm/s² along it: 2 mm (0.8 s) up, 2 mm down, 1 mm at 5 mm/s.
  TPlannerSettings slowZ;
  slowZ.AccelerationZ = 5;
  QTest::newRow("the slower axis limits a diagonal")
      << slowZ << QByteArray("G1 X-3 Z-4 F300") << 1.8;
  // Rapid along the same diagonal with $112 = 200: Z allows 200/0.8 = 250
  // mm/min = 4.1667 mm/s along it; with 6.25 mm/s² that is 0.66667 s and
  // 1.3889 mm up, as much down, 2.2222 mm at speed (0.53333 s).
  TPlannerSettings slowRapidZ = slowZ;
  slowRapidZ.MaxRateZ = 200;
  QTest::newRow("the slower axis limits a rapid")
      << slowRapidZ << QByteArray("G0 X-3 Z-4") << 1.866667;
  // A right angle: θ = 90°, sin(θ/2) = 0.70711; the junction's direction
  // (1, -1)/√2 allows 10/0.70711 = 14.142 mm/s²: v² = 14.142·0.01·0.70711 /
  // 0.29289 = 0.34142, v = 0.58431 mm/s. Each block: 0.5 s and 1.25 mm up,
  // down to v in 0.44157 s over 1.23293 mm, 7.51707 mm at 5 mm/s (1.50341 s).
  QTest::newRow("two moves with a junction")
      << stock << QByteArray("G1 X-10 F300\nG1 Z-10") << 4.889968;
  // $11 = 0.1: v² = 3.4142, v = 1.84776; down to it in 0.31522 s over
  // 1.07929 mm, 7.67071 mm at speed (1.53414 s): 2.34937 s a block.
  TPlannerSettings wideCorner;
  wideCorner.JunctionDeviation = 0.1;
  QTest::newRow("a larger junction deviation")
      << wideCorner << QByteArray("G1 X-10 F300\nG1 Z-10") << 4.698734;
  // A reversal stops: 2.5 s each way.
  QTest::newRow("a reversal stops") << stock << QByteArray("G1 X-10 F300\nG1 X0") << 5.0;
  // Ten collinear 2 mm blocks run as one 20 mm move.
  const QByteArray tenSegments =
      "G1 X-2 F300\nG1 X-4\nG1 X-6\nG1 X-8\nG1 X-10\nG1 X-12\nG1 X-14\nG1 X-16\nG1 X-18\nG1 X-20";
  QTest::newRow("collinear blocks run through") << stock << tenSegments << 4.5;
  // One block of look-ahead: each stops, ten triangles of 0.894427 s.
  QTest::newRow("one planner block stops at each") << WithBlocks(1) << tenSegments << 8.944272;
  // Two blocks of look-ahead, four 1 mm blocks: the first may only reach
  // v² = 2·10·1 = 20 (the second must stop within its 1 mm): 0.44721 s; the
  // second and third enter and leave at v² = 20 and reach 5 mm/s between
  // (0.25 mm up in 0.052786 s, 0.5 mm at speed, 0.25 mm down): 0.205573 s
  // each; the fourth slows from v² = 20 to rest in its 1 mm: 0.44721 s.
  QTest::newRow("short look-ahead slows short blocks")
      << WithBlocks(2) << QByteArray("G1 X-1 F300\nG1 X-2\nG1 X-3\nG1 X-4") << 1.305573;
  // The same with the stock planner: one 4 mm move, 0.5 + 0.5 + 0.3 s.
  QTest::newRow("the same with the stock look-ahead")
      << stock << QByteArray("G1 X-1 F300\nG1 X-2\nG1 X-3\nG1 X-4") << 1.3;
  // 1 mm at 250 steps/mm, then 0.001 mm (no step): the second is dropped.
  QTest::newRow("a move of no step takes no time")
      << stock << QByteArray("G1 X-2 F300\nG1 X-2.001") << 0.894427;
  // Inches: 0.5 in = 12.7 mm at 11.811 in/min = 300 mm/min: 0.5 + 0.5 +
  // 10.2/5 s.
  QTest::newRow("inches") << stock << QByteArray("G20 G1 X-0.5 F11.811024") << 3.04;
}

void TestEstimate::handWorked() {
  QFETCH(TPlannerSettings, settings);
  QFETCH(QByteArray, program);
  QFETCH(double, seconds);
  const TRunEstimate estimate = EstimateOf(program, settings);
  QVERIFY2(
      std::fabs(estimate.Total - seconds) < 2e-5,
      qPrintable(QStringLiteral("%1 s, by hand %2 s").arg(estimate.Total, 0, 'f', 6).arg(seconds)));
}

// Two blocks of look-ahead and four 1 mm blocks (see above): the controller
// answers a line once its move has entered the planner, that is when the
// move two before it is done.
void TestEstimate::answersAndTimeLeft() {
  const TRunEstimate estimate = EstimateOf("G1 X-1 F300\nG1 X-2\nG1 X-3\nG1 X-4", WithBlocks(2));
  const double first = 0.447214, middle = 0.205573;
  QCOMPARE(estimate.LineCount(), 4);
  QVERIFY(std::fabs(estimate.AnsweredAt(1) - 0) < 1e-5);
  QVERIFY(std::fabs(estimate.AnsweredAt(2) - first) < 1e-5);
  QVERIFY(std::fabs(estimate.AnsweredAt(3) - (first + middle)) < 1e-5);
  QVERIFY(std::fabs(estimate.DoneAt(1) - (first + middle)) < 1e-5);
  QVERIFY(std::fabs(estimate.LeftAfterAnswers(0) - 1.305573) < 1e-5);
  QVERIFY(std::fabs(estimate.LeftAfterAnswers(4) - (middle + first)) < 1e-5);
  QVERIFY(std::fabs(estimate.FromLine(2) - (middle + first)) < 1e-5);
}

// Lines that wait for the motion to end stop it; a dwell adds its time; the
// operator's work is counted apart, not timed. Each 10 mm move alone is 2.5 s.
void TestEstimate::stopsAndOperatorTime() {
  const TRunEstimate estimate = EstimateOf(
      "G1 X-10 F300\nM3 S1000\nG1 X-20\nG4 P1.5\nG1 X-30\nT2 M6\nG1 X-40\nM8\nG1 X-50\n"
      "S1200\nG1 X-60\nM0\nG1 X-70\nG92 X0\nG1 X-10\nM30");
  QVERIFY2(std::fabs(estimate.Total - (8 * 2.5 + 1.5)) < 1e-5,
           qPrintable(QString::number(estimate.Total)));
  QCOMPARE(estimate.Dwells, 1.5);
  QCOMPARE(estimate.ToolChanges, 1);
  QCOMPARE(estimate.Pauses, 1);
  // M3, G4, T2, M8, S1200 while turning, M0, G92, M30
  QCOMPARE(estimate.MotionStops, 8);
}

// A full circle of radius 10 mm: floor(½·2π·10 / √(0.002·(20 - 0.002))) =
// floor(31.4159 / 0.19999) = 157 chords of 2·10·sin(π/157) = 0.400186 mm,
// 62.8292 mm in all. The corners between chords allow v² ≈ 500 (far above
// the feed), so it runs as one 62.83 mm move: 12.566 + 0.5 s. The chords'
// ends rounded to whole steps change the length by a few hundredths of a
// millimetre.
void TestEstimate::fullCircleInChords() {
  const TRunEstimate estimate = EstimateOf("G18 G0 X0 Z0\nG2 X0 Z0 I-10 K0 F300");
  QCOMPARE(estimate.ArcChords, 157);
  const double byHand = 157 * 2 * 10 * std::sin(M_PI / 157) / 5 + 0.5;
  QVERIFY2(std::fabs(estimate.Total - byHand) < 0.01,
           qPrintable(QStringLiteral("%1 s, by hand %2 s").arg(estimate.Total).arg(byHand)));
}

QTEST_GUILESS_MAIN(TestEstimate)
#include "tst_estimate.moc"

// The machine position in whole motor steps, and the parser's own exact
// position beside it: reports, G92 and the places where the firmware
// re-syncs the parser from the steps. Stock 250 steps/mm: one step is 0.004 mm.

#include <QtTest>
#include <cmath>

#include "simfixture.h"

class TestSimSteps : public QObject {
  Q_OBJECT

 private slots:
  void reportsShowTheStepGrain_data();
  void reportsShowTheStepGrain();
  void g92TakesTheParserPosition();
  void wholeStepsWhileMoving();
  void parserResyncedFromTheSteps_data();
  void parserResyncedFromTheSteps();
};

// The motor goes to the nearest step, the parser keeps the target: a G92 X0
// there gives the target as offset, and the work position shows the rest.
void TestSimSteps::reportsShowTheStepGrain_data() {
  QTest::addColumn<QByteArray>("target");
  QTest::addColumn<QByteArray>("mpos");
  QTest::addColumn<QByteArray>("wpos");  // after G92 X0
  // steps = target * 250, rounded to the nearest whole step
  QTest::newRow("a quarter step: no step")
      << QByteArray("-0.001") << QByteArray("0.000") << QByteArray("0.001");
  QTest::newRow("three quarters: one step")
      << QByteArray("-0.003") << QByteArray("-0.004") << QByteArray("-0.001");
  QTest::newRow("one and a quarter: one step")
      << QByteArray("-0.005") << QByteArray("-0.004") << QByteArray("0.001");
  QTest::newRow("a half step rounds away from zero")
      << QByteArray("-9.890") << QByteArray("-9.892") << QByteArray("-0.002");
  QTest::newRow("on a step") << QByteArray("-9.888") << QByteArray("-9.888") << QByteArray("0.000");
}

void TestSimSteps::reportsShowTheStepGrain() {
  QFETCH(QByteArray, target);
  QFETCH(QByteArray, mpos);
  QFETCH(QByteArray, wpos);
  TSimFixture f;
  QCOMPARE(f.Send("G1 X" + target + " F300\n"), QByteArray("ok\r\n"));
  f.Wait(3000);
  const QByteArray report = f.Status();
  QVERIFY2(report.startsWith("<Idle|"), report);
  QCOMPARE(Field(report, "MPos"), mpos + ",0.000,0.000");
  QCOMPARE(f.Send("G92 X0\n$10=0\n"), QByteArray("ok\r\nok\r\n"));
  QCOMPARE(f.Sim.WorkOffset()[0], target.toDouble());
  const QByteArray work = f.Status();
  QCOMPARE(Field(work, "WPos"), wpos + ",0.000,0.000");
  QCOMPARE(Field(work, "WCO"), target + ",0.000,0.000");
}

// By hand: G54 X-1; "G0 X-9.891" goes to machine, the motor to
// step -2722.75 -> -2723. "G92 X2" takes the parser's -10.891:
// G92 = -10.891 - (-1) - 2 = -11.891, WCO = -1 + -11.891 = -12.891, and the
// reported work position is -10.892 + 12.891 = 1.999, not 2. A second G92
// computed from that report would carry the step error along.
void TestSimSteps::g92TakesTheParserPosition() {
  TSimFixture f;
  QCOMPARE(f.Send("G10 L2 P1 X-1\nG0 X-9.891\n"), QByteArray("ok\r\nok\r\n"));
  f.Wait(3000);
  QCOMPARE(f.Send("G92 X2\n$10=0\n"), QByteArray("ok\r\nok\r\n"));
  QVERIFY(std::abs(f.Sim.WorkOffset()[0] - -12.891) < 1e-9);
  QVERIFY(std::abs(f.Sim.MachinePos()[0] - -10.892) < 1e-9);
  const QByteArray report = f.Status();
  QCOMPARE(Field(report, "WPos"), QByteArray("1.999,0.000,0.000"));
  QCOMPARE(Field(report, "WCO"), QByteArray("-12.891,0.000,0.000"));
  QVERIFY(f.Send("$#\n").contains("[G92:-11.891,0.000,0.000]"));
}

// Every report, while moving, slowing down and standing, is a whole number
// of steps on every axis.
void TestSimSteps::wholeStepsWhileMoving() {
  TSimFixture f;
  f.Send("G18 G1 X-7.777 Z-3.141 F137\nG2 X-7.777 Z-5.141 R1.3\n");
  int reports = 0;
  for (int ms = 0; ms < 8000; ms += 7) {
    if (ms == 2002) f.Send("!");
    if (ms == 3003) f.Send("~");
    f.Wait(7);
    const QList<QByteArray> axes = Field(f.Status(), "MPos").split(',');
    QCOMPARE(axes.size(), 3);
    for (const QByteArray& axis : axes) {
      const double steps = axis.toDouble() * 250;
      QVERIFY2(std::abs(steps - std::round(steps)) < 1e-6, axis);
    }
    ++reports;
  }
  QVERIFY(reports > 800);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-7.776,0.000,-5.140|"));
}

// After these the parser stands on the steps: "G92 X0" then gives the
// machine position as offset. By hand: F240 is 4 mm/s, reached at $120 =
// 10 mm/s² in 0.4 s over 4²/(2·10) = 0.8 mm; at 1 s 0.8 + 0.6·4 = 3.2 mm,
// and 0.8 mm to stop: X-4, step -1000, where the parser's own target was
// -9.891 (step -2473, -9.892).
void TestSimSteps::parserResyncedFromTheSteps_data() {
  QTest::addColumn<QByteArrayList>("pieces");  // sent one after another
  QTest::addColumn<int>("waitMs");             // after each piece
  QTest::addColumn<double>("offset");          // G92 X0 then gives this offset
  QTest::newRow("a move that ends keeps the target")
      << QByteArrayList{"G1 X-9.891 F240\n"} << 3000 << -9.891;
  QTest::newRow("a jog that ends keeps the target")
      << QByteArrayList{"$J=G91 X-9.891 F240\n"} << 3000 << -9.891;
  QTest::newRow("soft reset") << QByteArrayList{"G1 X-9.891 F240\n", "\x18"} << 3000 << -9.892;
  QTest::newRow("hold ended by a reset")
      << QByteArrayList{"G1 X-9.891 F240\n", "!", "\x18"} << 1000 << -4.0;
  QTest::newRow("jog cancel") << QByteArrayList{"$J=G91 X-9.891 F240\n", "\x85"} << 1000 << -4.0;
  QTest::newRow("jog held") << QByteArrayList{"$J=G91 X-9.891 F240\n", "!"} << 1000 << -4.0;
  // 250 mm/min is 4.1667 mm/s, reached in 0.4167 s over 17.361/20 = 0.8681
  // mm; 0.5833 s at it: 3.2986 mm at 1 s, 824.65 steps, of which 824 are made.
  QTest::newRow("reset while moving")
      << QByteArrayList{"G1 X-9.891 F250\n", "\x18", "$X\n"} << 1000 << -3.296;
  QTest::newRow("homing") << QByteArrayList{"$22=1\nG1 X-9.891 F240\n", "$H\n"} << 30000 << -1.0;
  // The probe stops dead at contact, 3.2 mm along.
  QTest::newRow("probe contact") << QByteArrayList{"G38.2 X-9.891 F240\n", "P"} << 1000 << -3.2;
  QTest::newRow("probe without contact keeps the target")
      << QByteArrayList{"G38.3 X-9.891 F240\n"} << 3000 << -9.891;
}

void TestSimSteps::parserResyncedFromTheSteps() {
  QFETCH(QByteArrayList, pieces);
  QFETCH(int, waitMs);
  QFETCH(double, offset);
  TSimFixture f;
  for (const QByteArray& piece : pieces) {
    if (piece == "P")
      f.Sim.SetPins(QStringLiteral("P"));  // the probe touches
    else
      f.Send(piece);
    f.Wait(waitMs);
  }
  QVERIFY2(f.Status().startsWith("<Idle|"), f.Status());
  QCOMPARE(f.Send("G92 X0\n"), QByteArray("ok\r\n"));
  QVERIFY2(std::abs(f.Sim.WorkOffset()[0] - offset) < 1e-9,
           qPrintable(QString::number(f.Sim.WorkOffset()[0], 'f', 6)));
}

QTEST_GUILESS_MAIN(TestSimSteps)
#include "tst_steps.moc"

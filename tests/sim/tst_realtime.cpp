// The order in which the firmware acts on real-time bytes: each byte only
// raises a flag, and the next pass of the main loop acts on them, the status
// report first; a cycle start in the same pass as a hold or the door is
// dropped; 0x18 acts at once. The bytes of one Feed() fall into one pass.
// Held or in the door the main loop takes no line, while real-time bytes
// still act.

#include <QtTest>

#include "simfixture.h"

namespace {
const QByteArray kMove = "G1 X-20 F300\n";  // 5 mm/s, 1.25 mm to stop
const QByteArray kUnlock = "[MSG:'$H'|'$X' to unlock]\r\n";

// Sends each piece of the setup as a pass of its own, 600 ms apart.
void Prepare(TSimFixture& f, const QByteArrayList& setup) {
  for (const QByteArray& piece : setup) {
    f.Send(piece);
    f.Wait(600);
  }
  f.Take();
}
}  // namespace

class TestSimRealtime : public QObject {
  Q_OBJECT

 private slots:
  void onePass_data();
  void onePass();
  void resetActsAtOnce_data();
  void resetActsAtOnce();
  void resetSoonAfterResumeRaisesAlarm3_data();
  void resetSoonAfterResumeRaisesAlarm3();
  void linesWaitWhileSuspended_data();
  void linesWaitWhileSuspended();
};

void TestSimRealtime::onePass_data() {
  QTest::addColumn<QByteArrayList>("setup");
  QTest::addColumn<QByteArray>("pass");    // sent at once
  QTest::addColumn<QByteArray>("report");  // the state its "?" is answered with
  QTest::addColumn<QByteArray>("next");    // the state a report asked for after it shows
  QTest::addColumn<QByteArray>("later");   // ... and 2 s later
  QTest::newRow("~ in Hold:0: the report still says Hold:0")
      << QByteArrayList{kMove, "!"} << QByteArray("~?") << QByteArray("Hold:0") << QByteArray("Run")
      << QByteArray("Run");
  QTest::newRow("! while moving: the report still says Run")
      << QByteArrayList{kMove} << QByteArray("!?") << QByteArray("Run") << QByteArray("Hold:1")
      << QByteArray("Hold:0");
  QTest::newRow("a new line at rest: the report still says Idle")
      << QByteArrayList{} << kMove + "?" << QByteArray("Idle") << QByteArray("Run")
      << QByteArray("Run");
  QTest::newRow("! and ~ at rest: the ~ is dropped")
      << QByteArrayList{} << QByteArray("!~?") << QByteArray("Idle") << QByteArray("Hold:0")
      << QByteArray("Hold:0");
  QTest::newRow("~ and ! in Hold:0: the ~ is dropped")
      << QByteArrayList{kMove, "!"} << QByteArray("~!?") << QByteArray("Hold:0")
      << QByteArray("Hold:0") << QByteArray("Hold:0");
  QTest::newRow("~ and the door in Hold:0: the ~ is dropped")
      << QByteArrayList{kMove, "!"} << QByteArray("~\x84?") << QByteArray("Hold:0")
      << QByteArray("Door:0") << QByteArray("Door:0");
  QTest::newRow("the door and ~ at rest: the ~ is dropped")
      << QByteArrayList{} << QByteArray("\x84~?") << QByteArray("Idle") << QByteArray("Door:0")
      << QByteArray("Door:0");
  QTest::newRow("a new line and ! at rest: held before it starts")
      << QByteArrayList{} << kMove + "!?" << QByteArray("Idle") << QByteArray("Hold:0")
      << QByteArray("Hold:0");
}

void TestSimRealtime::onePass() {
  QFETCH(QByteArrayList, setup);
  QFETCH(QByteArray, pass);
  QFETCH(QByteArray, report);
  QFETCH(QByteArray, next);
  QFETCH(QByteArray, later);
  TSimFixture f;
  Prepare(f, setup);
  const QByteArray answered = f.Send(pass);
  QCOMPARE(answered.count('<'), 1);
  QCOMPARE(StateOf(answered.mid(answered.indexOf('<'))), report);
  QCOMPARE(StateOf(f.Status()), next);
  f.Wait(2000);
  QCOMPARE(StateOf(f.Status()), later);
}

// 0x18 acts before the flags of its pass: a report asked for with it is
// lost, a hold or "~" with it never happens. So a reset right behind "~"
// finds the machine still standing (no alarm), one right behind "!" finds
// it still running (ALARM:3).
void TestSimRealtime::resetActsAtOnce_data() {
  QTest::addColumn<QByteArrayList>("setup");
  QTest::addColumn<QByteArray>("pass");
  QTest::addColumn<QByteArray>("answer");
  QTest::addColumn<QByteArray>("state");
  QTest::newRow("? with 0x18 while moving: no report")
      << QByteArrayList{kMove} << QByteArray("?\x18")
      << QByteArray("ALARM:3\r\n" + kGreeting + kUnlock) << QByteArray("Alarm");
  QTest::newRow("! with 0x18 while moving: ALARM:3")
      << QByteArrayList{kMove} << QByteArray("!\x18")
      << QByteArray("ALARM:3\r\n" + kGreeting + kUnlock) << QByteArray("Alarm");
  QTest::newRow("~ with 0x18 in Hold:0: no alarm")
      << QByteArrayList{kMove, "!"} << QByteArray("~\x18") << kGreeting << QByteArray("Idle");
}

void TestSimRealtime::resetActsAtOnce() {
  QFETCH(QByteArrayList, setup);
  QFETCH(QByteArray, pass);
  QFETCH(QByteArray, answer);
  QFETCH(QByteArray, state);
  TSimFixture f;
  Prepare(f, setup);
  QCOMPARE(f.Send(pass), answer);
  const QByteArray report = f.Status();
  QCOMPARE(StateOf(report), state);
  f.Wait(2000);
  QCOMPARE(Field(f.Status(), "MPos"), Field(report, "MPos"));  // nothing moves any more
}

// "~" in Hold:0, then 0x18 40 to 100 ms later: the machine moves again by
// then, so the reset raises ALARM:3 and the position is lost. The hold at
// 0.6 s stopped it at 1.75 + 1.25 mm (0.5 s and 1.25 mm to reach 5 mm/s,
// as much to stop): X-3; 40 ms after the resume it has made 0.008 mm.
void TestSimRealtime::resetSoonAfterResumeRaisesAlarm3_data() {
  QTest::addColumn<int>("afterMs");
  QTest::newRow("40 ms") << 40;
  QTest::newRow("70 ms") << 70;
  QTest::newRow("100 ms") << 100;
}

void TestSimRealtime::resetSoonAfterResumeRaisesAlarm3() {
  QFETCH(int, afterMs);
  TSimFixture f;
  Prepare(f, {kMove, "!"});
  QVERIFY(f.Status().startsWith("<Hold:0|MPos:-3.000,"));
  f.Send("~");
  f.Wait(afterMs);
  QCOMPARE(f.Send("\x18"), QByteArray("ALARM:3\r\n" + kGreeting + kUnlock));
  const QByteArray report = f.Status();
  QCOMPARE(StateOf(report), QByteArray("Alarm"));
  const double x = Field(report, "MPos").split(',').value(0).toDouble();
  QVERIFY2(x < -3.0 && x > -20, report);  // it had moved on, and stopped short of the target
  f.Wait(5000);
  QCOMPARE(StateOf(f.Status()), QByteArray("Alarm"));
  QCOMPARE(f.Send("G0 X0\n"), QByteArray("error:9\r\n"));
}

// A G92 sent while held stays in the receive buffer until "~"; it then also
// waits for the planned motion to end, as every offset change does.
void TestSimRealtime::linesWaitWhileSuspended_data() {
  QTest::addColumn<QByteArrayList>("setup");
  QTest::addColumn<QByteArray>("suspend");
  QTest::addColumn<QByteArray>("held");
  QTest::addColumn<int>("okAfterMs");  // after the "~"; 0: with it
  QTest::addColumn<double>("offsetX");
  QTest::newRow("Hold:0 at rest") << QByteArrayList{} << QByteArray("!") << QByteArray("Hold:0")
                                  << 0 << -1.0;
  // Held at 0.6 s: 1.75 mm done (0.5 s to reach 5 mm/s), 1.25 mm to stop:
  // The other 7 mm from rest: 0.5 + 4.5/5 + 0.5 = 1.9 s. The parser
  // stands at X-10, so G92 X1 makes the offset -11.
  QTest::newRow("Hold:0 in a move") << QByteArrayList{"G1 X-10 F300\n"} << QByteArray("!")
                                    << QByteArray("Hold:0") << 1900 << -11.0;
  // The spindle takes 4 s to come up again before the door lets go.
  QTest::newRow("Door:0 with the spindle on")
      << QByteArrayList{"M3 S1000\n"} << QByteArray("\x84") << QByteArray("Door:0") << 4000 << -1.0;
}

void TestSimRealtime::linesWaitWhileSuspended() {
  QFETCH(QByteArrayList, setup);
  QFETCH(QByteArray, suspend);
  QFETCH(QByteArray, held);
  QFETCH(int, okAfterMs);
  QFETCH(double, offsetX);
  TSimFixture f;
  Prepare(f, setup);
  f.Send(suspend);
  f.Wait(600);
  QCOMPARE(StateOf(f.Status()), held);
  QCOMPARE(f.Send("G92 X1\n"), QByteArray());
  QCOMPARE(f.Wait(2000), QByteArray());
  QCOMPARE(StateOf(f.Status()), held);  // "?" is still answered
  QCOMPARE(f.Sim.RxBytesUsed(), 7);
  QCOMPARE(f.Sim.WorkOffset()[0], 0.0);
  if (okAfterMs == 0) {
    QCOMPARE(f.Send("~"), QByteArray("ok\r\n"));
  } else {
    QCOMPARE(f.Send("~"), QByteArray());
    QCOMPARE(f.Wait(okAfterMs - 10), QByteArray());
    QCOMPARE(f.Wait(20), QByteArray("ok\r\n"));
  }
  QCOMPARE(f.Sim.RxBytesUsed(), 0);
  QCOMPARE(f.Sim.WorkOffset()[0], offsetX);
}

QTEST_GUILESS_MAIN(TestSimRealtime)
#include "tst_realtime.moc"

// The firmware's machine in simulated time: receive buffer and planner, hold,
// reset, jogging, overrides, alarms, homing and the injected faults.

#include <QtTest>

#include "simfixture.h"

class TestSimMachine : public QObject {
  Q_OBJECT

 private slots:
  void motionTakesSimulatedTime();
  void okWhenBlockEntersPlanner();
  void overflowWhenPlannerIsFull();
  void characterCountingNeverOverflows();
  void holdAndResume();
  void softResetInMotion();
  void softResetInHoldKeepsPosition();
  void softResetAnswersTheLineItAborts_data();
  void softResetAnswersTheLineItAborts();
  void programPauseAnsweredOnResume();
  void jogCancel();
  void overrides_data();
  void overrides();
  void spindleStopOnlyInHold();
  void limitAlarmSilentUntilReset_data();
  void limitAlarmSilentUntilReset();
  void softLimitStopsBeforeTheAlarm();
  void limitInputOnlyShowsWithoutHardLimits();
  void homingCycle();
  void faults();
  void doorStopsAndResumes();
  void probing();
};

void TestSimMachine::motionTakesSimulatedTime() {
  TSimFixture f;
  // 10 mm at 300 mm/min (5 mm/s, reached in 0.5 s over 1.25 mm at
  // $120 = 10 mm/s², as long to stop): 0.5 + 7.5/5 + 0.5 = 2.5 s. At 1 s:
  // 1.25 + 0.5·5 = 3.75 mm, step 937.5, of which 937 are made.
  QCOMPARE(f.Send("G1 X-10 F300\n"), QByteArray("ok\r\n"));
  f.Wait(1000);
  const QByteArray half = f.Status();
  QVERIFY2(half.startsWith("<Run|MPos:-3.748,0.000,0.000|FS:300,0"), half);
  f.Wait(1600);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-10.000,0.000,0.000|FS:0,0"));
  // The feed is held to the axis' $110 (500 mm/min, 8.333 mm/s, reached
  // in 0.8333 s over 3.472 mm): at 1 s 3.472 + 8.333·0.1667 = 4.861 mm;
  // 10 mm take 2·0.8333 + 3.056/8.333 = 2.0333 s.
  f.Send("G1 X-20 F5000\n");
  f.Wait(1000);
  QVERIFY(f.Status().startsWith("<Run|MPos:-14.860,0.000,0.000|FS:500,0"));
  f.Wait(1100);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-20.000,"));
  // Rapids use $110..$112 too; the time factor speeds everything up. 20 mm:
  // 2·0.8333 + 13.056/8.333 = 3.2333 s, 323 ms at 10 times; at 100 ms (1 s
  // simulated) 4.861 mm.
  f.Sim.SetTimeFactor(10);
  f.Send("G0 X-40\n");
  f.Wait(100);
  QVERIFY(f.Status().startsWith("<Run|MPos:-24.860,"));
  f.Wait(250);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-40.000,"));
  // Dwell holds the next line back.
  QCOMPARE(f.Send("G4 P1\n"), QByteArray());
  QCOMPARE(f.Wait(90), QByteArray());
  QCOMPARE(f.Wait(20), QByteArray("ok\r\n"));
}

void TestSimMachine::okWhenBlockEntersPlanner() {
  TSimFixture f;
  f.Send("F60\n");
  QByteArray lines;
  for (int i = 1; i <= 17; ++i) lines += "G1 X-" + QByteArray::number(i) + "\n";
  QCOMPARE(lines.size(), 127);
  // 15 blocks fit, the 16th line waits for room, the 17th stays in the receive buffer.
  QCOMPARE(f.Send(lines).count("ok"), 15);
  QCOMPARE(f.Sim.PlannerBlocks(), 15);
  QCOMPARE(f.Sim.RxBytesUsed(), 8);
  f.Sim.SetSetting(10, 3);
  QVERIFY(f.Status().contains("|Bf:0,120|"));
  // The blocks run straight on at 1 mm/s (reached in 0.1 s over 0.05 mm):
  // the first is done at 1.05 s and one more line goes in.
  QCOMPARE(f.Wait(1040), QByteArray());
  QCOMPARE(f.Wait(20), QByteArray("ok\r\n"));
  QCOMPARE(f.Wait(2000).count("ok"), 1);
  QCOMPARE(f.Sim.RxBytesUsed(), 0);
  QCOMPARE(f.Sim.LinesReceived().size(), 18);
  QCOMPARE(f.Sim.LinesReceived().last(), QStringLiteral("G1 X-17"));
  QCOMPARE(f.Sim.OverflowCount(), 0);
}

void TestSimMachine::overflowWhenPlannerIsFull() {
  TSimFixture f;
  f.Send("F60\n");
  for (int i = 1; i <= 16; ++i) f.Send("G1 X-" + QByteArray::number(i) + "\n");
  QCOMPARE(f.Sim.PlannerBlocks(), 15);
  QCOMPARE(f.Sim.RxBytesUsed(), 0);  // the 16th line waits outside the buffer
  // 20 lines of 10 bytes: 128 fit, the rest is lost.
  QByteArray burst;
  for (int i = 0; i < 20; ++i) burst += "G1 X-1.00\n";
  f.Sim.ResetMaxBytesInFlight();
  QCOMPARE(f.Send(burst), QByteArray());
  QCOMPARE(f.Sim.RxBytesUsed(), 128);
  QCOMPARE(f.Sim.OverflowCount(), 72);
  QVERIFY(f.Sim.MaxBytesInFlight() > 128);
  QVERIFY(!f.Logs.filter(QStringLiteral("RX OVERFLOW")).isEmpty());
  QVERIFY(!f.Logs.filter(QStringLiteral("in flight")).isEmpty());
  // A status report still gets through: real-time bytes bypass the buffer.
  QVERIFY(f.Status().startsWith("<Run|"));
}

// A sender that keeps at most 128 unanswered bytes never loses one, however
// slowly the machine goes.
void TestSimMachine::characterCountingNeverOverflows() {
  TSimFixture f;
  f.Send("F3000\n");
  QList<int> pending;
  int inFlight = 0;
  int sent = 0, answered = 0;
  const int total = 200;
  while (answered < total) {
    while (sent < total) {
      const QByteArray line = "G1 X-" + QByteArray::number(sent % 50) + ".5 Z-1\n";
      if (inFlight + line.size() > 128) break;
      inFlight += int(line.size());
      pending << int(line.size());
      ++sent;
      f.Sim.Feed(line);
    }
    f.Sim.Advance(5);
    const int oks = int(f.Take().count("ok"));
    for (int i = 0; i < oks; ++i) inFlight -= pending.takeFirst();
    answered += oks;
  }
  QCOMPARE(f.Sim.OverflowCount(), 0);
  QVERIFY(f.Sim.MaxBytesInFlight() <= 128);
  QVERIFY(f.Logs.isEmpty());
}

void TestSimMachine::holdAndResume() {
  TSimFixture f;
  // 5 mm/s, $120 10 mm/s²: at 1 s 1.25 mm accelerating and 2.5 mm at
  // 5 mm/s; 0.5 s and 1.25 mm to stop, at X-5 (step 1250).
  f.Send("G1 X-20 F300\n");
  f.Wait(1000);
  f.Send("!");
  QCOMPARE(StateOf(f.Status()), QByteArray("Hold:1"));
  f.Wait(600);
  const QByteArray held = f.Status();
  QVERIFY2(held.startsWith("<Hold:0|MPos:-5.000,0.000,0.000|FS:0,0"), held);
  f.Wait(1000);
  QVERIFY(f.Status().startsWith("<Hold:0|MPos:-5.000,"));
  // A line sent while holding waits in the receive buffer until the resume.
  QCOMPARE(f.Send("G1 X-21\n"), QByteArray());
  QCOMPARE(f.Send("~"), QByteArray("ok\r\n"));
  QCOMPARE(StateOf(f.Status()), QByteArray("Run"));
  // From rest, 15 mm and 1 mm straight on: as one 16 mm move, 0.5 + 13.5/5
  // + 0.5 = 3.7 s.
  f.Wait(3650);
  QCOMPARE(StateOf(f.Status()), QByteArray("Run"));
  f.Wait(100);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-21.000,"));
  // "!" while idle holds at once; "~" during Hold:1 is ignored.
  f.Send("!");
  QCOMPARE(StateOf(f.Status()), QByteArray("Hold:0"));
  f.Send("~");
  QCOMPARE(StateOf(f.Status()), QByteArray("Idle"));
  f.Send("G1 X-30\n");
  f.Wait(100);
  f.Send("!~");
  QCOMPARE(StateOf(f.Status()), QByteArray("Hold:1"));
}

void TestSimMachine::softResetInMotion() {
  TSimFixture f;
  f.Send("G1 X-20 F300\nM8\n");
  f.Wait(600);
  // The M8 waiting for the motion to end returns at the abort: "ok".
  QCOMPARE(f.Send("\x18"),
           QByteArray("ALARM:3\r\nok\r\n" + kGreeting + "[MSG:'$H'|'$X' to unlock]\r\n"));
  // 1.25 mm to reach 5 mm/s (0.5 s), 0.1 s at it: 1.75 mm (step 437.5).
  const QByteArray report = f.Status();
  QVERIFY2(report.startsWith("<Alarm|MPos:-1.748,0.000,0.000|FS:0,0|WCO:"), report);
  f.Wait(2000);
  QVERIFY(f.Status().startsWith("<Alarm|MPos:-1.748,"));  // the rest of the program is gone
  QCOMPARE(f.Send("G0 X0\n"), QByteArray("error:9\r\n"));
  // Bytes sent together with the reset belong to the new start.
  QCOMPARE(f.Send("\x18$X\n"), QByteArray(kGreeting + "[MSG:'$H'|'$X' to unlock]\r\n"
                                                      "[MSG:Caution: Unlocked]\r\nok\r\n"));
}

void TestSimMachine::softResetInHoldKeepsPosition() {
  TSimFixture f;
  f.Send("G1 X-20 F300\nG92 X0\n");
  f.Wait(1000);
  f.Send("!\x91");
  f.Wait(2000);
  QCOMPARE(StateOf(f.Status()), QByteArray("Hold:0"));
  // The G92 waits for the motion to end: the abort answers it.
  QCOMPARE(f.Send("\x18"), QByteArray("ok\r\n" + kGreeting));
  const QByteArray report = f.Status();
  // Held at 3.75 mm (1 s), stopped 1.25 mm further: X-5.
  QVERIFY2(report.startsWith("<Idle|MPos:-5.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"),
           report);
  QVERIFY(f.Status().contains("|Ov:100,100,100"));  // overrides back to 100
}

// A line the firmware is carrying out while nothing moves is answered "ok"
// before the greeting; the lines behind it are gone.
void TestSimMachine::softResetAnswersTheLineItAborts_data() {
  QTest::addColumn<QByteArray>("program");
  QTest::addColumn<QByteArray>("beforeReset");  // sent once the program is under way
  QTest::addColumn<QByteArray>("state");        // at the reset
  QTest::addColumn<QByteArray>("answered");     // at once, before the reset
  QTest::newRow("dwell") << QByteArray("G4 P10\nG0 X-1\n") << QByteArray() << QByteArray("Idle")
                         << QByteArray();
  QTest::newRow("spindle stop waiting in a hold")
      << QByteArray("M3 S500\nG1 X-10 F300\nM5\nG0 X-1\n") << QByteArray("!")
      << QByteArray("Hold:0") << QByteArray("ok\r\nok\r\n");
  QTest::newRow("program end waiting in a hold")
      << QByteArray("G1 X-10 F300\nM30\nG0 X-1\n") << QByteArray("!") << QByteArray("Hold:0")
      << QByteArray("ok\r\n");
  QTest::newRow("program pause") << QByteArray("M0\nG0 X-1\n") << QByteArray()
                                 << QByteArray("Hold:0") << QByteArray();
}

void TestSimMachine::softResetAnswersTheLineItAborts() {
  QFETCH(QByteArray, program);
  QFETCH(QByteArray, beforeReset);
  QFETCH(QByteArray, state);
  QFETCH(QByteArray, answered);
  TSimFixture f;
  QCOMPARE(f.Send(program), answered);
  f.Wait(500);
  f.Send(beforeReset);
  f.Wait(2000);
  const QByteArray before = f.Status();
  QCOMPARE(StateOf(before), state);
  QCOMPARE(f.Send("\x18"), QByteArray("ok\r\n" + kGreeting));
  QCOMPARE(StateOf(f.Status()), QByteArray("Idle"));
  f.Wait(2000);
  const QByteArray after = f.Status();
  // Nothing of the program ran after the reset: the machine stands where it was.
  QCOMPARE(after.mid(after.indexOf("MPos:"), 25), before.mid(before.indexOf("MPos:"), 25));
  QCOMPARE(f.Send("G4 P0\n"), QByteArray("ok\r\n"));
}

void TestSimMachine::programPauseAnsweredOnResume() {
  TSimFixture f;
  // 1 mm from rest to rest never reaches 5 mm/s: up to √(10·1) = 3.16 mm/s
  // and down again, 2·√(1/10) = 0.632 s.
  QCOMPARE(f.Send("G1 X-1 F300\nM0\nG1 X-2\n"), QByteArray("ok\r\n"));
  f.Wait(700);
  QCOMPARE(StateOf(f.Status()), QByteArray("Hold:0"));
  QCOMPARE(f.Wait(5000), QByteArray());
  QCOMPARE(f.Send("~"), QByteArray("ok\r\nok\r\n"));
  f.Wait(700);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-2.000,"));
}

void TestSimMachine::jogCancel() {
  TSimFixture f;
  QCOMPARE(f.Send("$J=G91 X-10 F300\n$J=G91 X-10 F300\n"), QByteArray("ok\r\nok\r\n"));
  f.Wait(1000);
  QCOMPARE(StateOf(f.Status()), QByteArray("Jog"));
  QCOMPARE(f.Send("G0 X0\n"), QByteArray("error:9\r\n"));
  QCOMPARE(f.Send("$$\n").right(4), QByteArray("ok\r\n"));
  f.Send("\x85");
  QCOMPARE(StateOf(f.Status()), QByteArray("Jog"));  // slowing down
  // While the jog is cancelled a line waits in the receive buffer; it is
  // answered once the machine stands. At 1 s 3.75 mm (0.5 s to reach
  // 5 mm/s), then 1.25 mm to stop, in 0.5 s.
  QCOMPARE(f.Send("$G\n"), QByteArray());
  QCOMPARE(f.Wait(490), QByteArray());
  QVERIFY(f.Wait(20).endsWith("ok\r\n"));
  f.Wait(90);
  const QByteArray stopped = f.Status();
  QVERIFY2(stopped.startsWith("<Idle|MPos:-5.000,"), stopped);
  f.Wait(3000);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-5.000,"));  // the queued jog was dropped
  // The next G-code starts from where the machine stopped: 1 mm, 0.632 s.
  f.Send("G91 G0 X-1\n");
  f.Wait(700);
  const QByteArray after = f.Status();
  QVERIFY2(after.startsWith("<Idle|MPos:-6.000,"), after);
}

void TestSimMachine::overrides_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("feed");
  QTest::addColumn<int>("rapid");
  QTest::addColumn<int>("spindle");
  QTest::newRow("one byte each") << QByteArray("\x91\x96\x9D") << 110 << 50 << 99;
  QTest::newRow("same byte twice at once counts once")
      << QByteArray("\x91\x91") << 110 << 100 << 100;
  QTest::newRow("fine and coarse together") << QByteArray("\x92\x94\x97") << 89 << 25 << 100;
  QTest::newRow("reset") << QByteArray("\x90\x95\x99") << 100 << 100 << 100;
}

void TestSimMachine::overrides() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, feed);
  QFETCH(int, rapid);
  QFETCH(int, spindle);
  TSimFixture f;
  f.Send(bytes);
  QCOMPARE(f.Sim.FeedOverride(), feed);
  QCOMPARE(f.Sim.RapidOverride(), rapid);
  QCOMPARE(f.Sim.SpindleOverride(), spindle);
  // Limits 10..200, one byte at a time.
  for (int i = 0; i < 30; ++i) f.Send("\x91");
  for (int i = 0; i < 30; ++i) f.Send("\x9B");
  QCOMPARE(f.Sim.FeedOverride(), 200);
  QCOMPARE(f.Sim.SpindleOverride(), 10);
}

void TestSimMachine::spindleStopOnlyInHold() {
  TSimFixture f;
  f.Send("M3 S500\n");
  f.Send("\x9E");
  f.Status();
  QVERIFY(f.Status().contains("|FS:0,500|Ov:100,100,100|A:S>"));
  f.Send("!\x9E");
  QVERIFY(f.Status().contains("|FS:0,0|Ov:100,100,100>"));
  QCOMPARE(f.Send("~"), QByteArray("[MSG:Restoring spindle]\r\n"));
  QVERIFY(f.Status().startsWith("<Idle|MPos:0.000,0.000,0.000|FS:0,500|Ov:100,100,100|A:S>"));
}

// A hard or soft limit: ALARM:1 or 2 and "Reset to continue", then nothing
// at all until 0x18: no report, no answer, no real-time byte or input acts.
// The reset answers the line that was being carried out, greets and stays
// in Alarm; the position is kept.
void TestSimMachine::limitAlarmSilentUntilReset_data() {
  QTest::addColumn<QByteArray>("setup");
  QTest::addColumn<int>("waitMs");       // before the trigger
  QTest::addColumn<QString>("pins");     // triggered inputs
  QTest::addColumn<QByteArray>("line");  // or the line that sets it off
  QTest::addColumn<QByteArray>("alarm");
  QTest::addColumn<QByteArray>("atReset");  // before the greeting
  QTest::addColumn<QByteArray>("position");

  const QByteArray hard = "ALARM:1\r\n[MSG:Reset to continue]\r\n";
  const QByteArray soft = "ALARM:2\r\n[MSG:Reset to continue]\r\n";
  // 0.5 s and 1.25 mm to reach 5 mm/s, 0.1 s at it: 1.75 mm (step 437.5);
  // a hard limit stops dead.
  QTest::newRow("hard limit while moving")
      << QByteArray("$21=1\nG1 X-20 F300\n") << 600 << QStringLiteral("X") << QByteArray() << hard
      << QByteArray() << QByteArray("-1.748");
  // 0.1 s and 0.05 mm to reach 1 mm/s, 0.5 s at it: 0.55 mm (step 137.5);
  // the 16th line waits for room in the planner.
  QByteArray full = "$21=1\nF60\n";
  for (int i = 1; i <= 16; ++i) full += "G1 X-" + QByteArray::number(i) + "\n";
  QTest::newRow("hard limit while a line waits")
      << full << 600 << QStringLiteral("Z") << QByteArray() << hard << QByteArray("ok\r\n")
      << QByteArray("-0.548");
  QTest::newRow("soft limit at rest")
      << QByteArray("$22=1\n$20=1\n") << 0 << QString() << QByteArray("G0 X1\n") << soft
      << QByteArray("ok\r\n") << QByteArray("0.000");
  // 3.75 mm at 1 s (0.5 s to reach 5 mm/s), then 1.25 mm to stop: X-5.
  QTest::newRow("soft limit while moving stops first")
      << QByteArray("$22=1\n$20=1\nG1 X-20 F300\n") << 1000 << QString() << QByteArray("G1 X1\n")
      << soft << QByteArray("ok\r\n") << QByteArray("-5.000");
}

void TestSimMachine::limitAlarmSilentUntilReset() {
  QFETCH(QByteArray, setup);
  QFETCH(int, waitMs);
  QFETCH(QString, pins);
  QFETCH(QByteArray, line);
  QFETCH(QByteArray, alarm);
  QFETCH(QByteArray, atReset);
  QFETCH(QByteArray, position);
  TSimFixture f;
  f.Send(setup);
  f.Wait(waitMs);
  f.Sim.SetPins(pins);
  f.Sim.Feed(line);
  QCOMPARE(f.Wait(1000), alarm);
  const QList<QByteArray> ignored = {"?",    "$X\n", "G0 X-2\n", "~",    "!",    "\x84", "\x85",
                                     "\x91", "\x9A", "\x9E",     "\xA0", "$$\n", "\n",   "?"};
  for (const QByteArray& bytes : ignored) QCOMPARE(f.Send(bytes), QByteArray());
  f.Sim.SetPins(pins + QStringLiteral("XDHS"));
  QCOMPARE(f.Wait(3000), QByteArray());
  f.Sim.SetPins(pins);
  QCOMPARE(f.Send("\x18"), atReset + kGreeting + "[MSG:'$H'|'$X' to unlock]\r\n");
  const QByteArray report = f.Status();
  QVERIFY2(report.startsWith("<Alarm|MPos:" + position + ",0.000,0.000|FS:0,0|"), report);
  QCOMPARE(f.Sim.FeedOverride(), 100);
  QCOMPARE(f.Sim.Flood(), false);
  // What came during the silence is gone.
  QCOMPARE(f.Send("$X\n"), QByteArray("[MSG:Caution: Unlocked]\r\nok\r\n"));
  f.Wait(3000);
  QVERIFY(f.Status().startsWith("<Idle|MPos:" + position + ","));
}

// While the soft-limit stop slows the machine, reports still come; the
// machine stops where a feed hold would.
void TestSimMachine::softLimitStopsBeforeTheAlarm() {
  TSimFixture f;
  f.Send("$22=1\n$20=1\nG1 X-20 F300\n");
  f.Wait(1000);
  QCOMPARE(f.Send("G1 X1\n"), QByteArray());
  QCOMPARE(StateOf(f.Status()), QByteArray("Hold:1"));
  f.Send("~");  // not while it stops
  f.Wait(200);
  QCOMPARE(StateOf(f.Status()), QByteArray("Hold:1"));
  QCOMPARE(f.Wait(400), QByteArray("ALARM:2\r\n[MSG:Reset to continue]\r\n"));
  QCOMPARE(f.Status(), QByteArray());
}

// With hard limits off a limit input only shows.
void TestSimMachine::limitInputOnlyShowsWithoutHardLimits() {
  TSimFixture f;
  f.Sim.SetPins("Z");
  QCOMPARE(f.Take(), QByteArray());
  QVERIFY(f.Status().startsWith("<Idle|MPos:0.000,0.000,0.000|FS:0,0|Pn:Z|"));
}

void TestSimMachine::homingCycle() {
  TSimFixture f;
  f.Sim.SetTimeFactor(100);
  f.Send("$22=1\n");
  QCOMPARE(f.Send("$H\n"), QByteArray());
  QCOMPARE(f.Status(), QByteArray());  // no report while homing
  QCOMPARE(f.Sim.StateText(), QStringLiteral("Home"));
  QCOMPARE(f.Send("G0 X-1\n"), QByteArray());  // waits in the buffer
  QCOMPARE(f.Send("!"), QByteArray());         // waits too, and comes to nothing
  // At the end of the cycle the held-back report, still Home, then $H is
  // answered, then the waiting line.
  QCOMPARE(f.Wait(2000), QByteArray("<Home|MPos:-1.000,-1.000,-1.000|FS:0,0|WCO:0.000,0.000,"
                                    "0.000>\r\nok\r\nok\r\n"));
  f.Wait(100);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-1.000,-1.000,-1.000|"));
  QCOMPARE(f.Send("G1 X-5 F100\n"), QByteArray("ok\r\n"));
  QCOMPARE(f.Send("$H\n"), QByteArray("error:8\r\n"));
}

void TestSimMachine::faults() {
  TSimFixture f;
  f.Sim.Faults().ErrorLine = f.Sim.LineCount() + 2;
  f.Sim.Faults().ErrorCode = 33;
  QCOMPARE(f.Send("G21\nG21\nG21\n"), QByteArray("ok\r\nerror:33\r\nok\r\n"));
  f.Sim.Faults().AlarmLine = f.Sim.LineCount() + 1;
  f.Sim.Faults().AlarmCode = 9;
  QCOMPARE(f.Send("G21\n"),
           QByteArray("ok\r\nALARM:9\r\n" + kGreeting + "[MSG:'$H'|'$X' to unlock]\r\n"));
  bool dropped = false;
  f.Sim.OnDropPort = [&dropped] { dropped = true; };
  f.Sim.Faults().DropLine = f.Sim.LineCount() + 1;
  QCOMPARE(f.Send("$X\n"), QByteArray("[MSG:Caution: Unlocked]\r\nok\r\n"));
  QVERIFY(dropped);
  QCOMPARE(f.Send("G21\n"), QByteArray());  // nobody is there any more
  f.Sim.PowerUp();                          // plugged in again
  QCOMPARE(f.Take(), kGreeting);
  // Slow answers: each line keeps the firmware busy.
  f.Sim.Faults().SlowAnswerMs = 50;
  QCOMPARE(f.Send("G21\nG21\n"), QByteArray());
  QCOMPARE(f.Wait(60), QByteArray("ok\r\n"));
  QCOMPARE(f.Wait(50), QByteArray("ok\r\n"));
}

void TestSimMachine::doorStopsAndResumes() {
  TSimFixture f;
  // At 0.6 s 1.75 mm (0.5 s to reach 5 mm/s), 1.25 mm to stop: X-3.
  f.Send("M3 S1000\nG1 X-20 F300\n");
  f.Wait(600);
  f.Sim.SetPins("D");
  QCOMPARE(f.Take(), QByteArray("[MSG:Check Door]\r\n"));
  QCOMPARE(StateOf(f.Status()), QByteArray("Door:2"));
  f.Wait(600);
  const QByteArray open = f.Status();
  QVERIFY2(open.startsWith("<Door:1|MPos:-3.000,0.000,0.000|FS:0,0|Pn:D"), open);
  f.Send("~");
  QCOMPARE(StateOf(f.Status()), QByteArray("Door:1"));  // ignored while open
  f.Sim.SetPins("");
  QCOMPARE(StateOf(f.Status()), QByteArray("Door:0"));
  f.Send("~");
  QCOMPARE(StateOf(f.Status()), QByteArray("Door:3"));  // spindle spins up
  // The motion resumes from rest 4 s later: 0.1 s after, ½·10·0.1² =
  // 0.05 mm at 1 mm/s; the other 17 mm take 0.5 + 14.5/5 + 0.5 = 3.9 s.
  f.Wait(4100);
  const QByteArray resumed = f.Status();
  QVERIFY2(resumed.startsWith("<Run|MPos:-3.048,0.000,0.000|FS:60,1000"), resumed);
  f.Wait(3850);
  QVERIFY(f.Status().startsWith("<Idle|MPos:-20.000,"));
}

void TestSimMachine::probing() {
  TSimFixture f;
  // 1 mm/s, reached in 0.1 s over 0.05 mm: 0.45 mm at 0.5 s (step 112.5).
  QCOMPARE(f.Send("G38.2 Z-10 F60\n"), QByteArray());  // answered when the cycle ends
  f.Wait(500);
  QCOMPARE(StateOf(f.Status()), QByteArray("Run"));
  f.Sim.SetPins("P");
  QCOMPARE(f.Take(), QByteArray("[PRB:0.000,0.000,-0.448:1]\r\nok\r\n"));
  QVERIFY(f.Status().startsWith("<Idle|MPos:0.000,0.000,-0.448|FS:0,0|Pn:P"));
  QVERIFY(f.Send("$#\n").contains("[PRB:0.000,0.000,-0.448:1]\r\n"));
  QCOMPARE(f.Send("$G\n"), QByteArray("[GC:G38.2 G54 G17 G21 G90 G94 M5 M9 T0 F60 S0]\r\nok\r\n"));
  // Touching at the start.
  QCOMPARE(f.Send("G38.2 Z-1\n"), QByteArray("ALARM:4\r\nok\r\n"));
  QCOMPARE(f.Send("$X\n"), QByteArray("[MSG:Caution: Unlocked]\r\nok\r\n"));
  // No contact: G38.3 only reports it, G38.2 raises ALARM:5. 0.552 mm and
  // 0.5 mm at 1 mm/s take 0.2 s more than their length: 0.652 s and 0.6 s.
  f.Sim.SetPins("");
  QCOMPARE(f.Send("G38.3 Z-1\n"), QByteArray());
  QCOMPARE(f.Wait(700), QByteArray("[PRB:0.000,0.000,-1.000:0]\r\nok\r\n"));
  f.Send("G38.2 Z-1.5\n");
  QCOMPARE(f.Wait(700), QByteArray("ALARM:5\r\n[PRB:0.000,0.000,-1.000:0]\r\nok\r\n"));
  QCOMPARE(StateOf(f.Status()), QByteArray("Alarm"));
}

QTEST_GUILESS_MAIN(TestSimMachine)
#include "tst_machine.moc"

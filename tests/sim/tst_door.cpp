// The safety door and the feed hold in each of their sub-states, "~" in
// every one of them, as the stock firmware (without parking) goes through them.

#include <QtTest>

#include "simfixture.h"

namespace {
const QByteArray kUnlock = "[MSG:'$H'|'$X' to unlock]\r\n";
}

// Each row of subStates_data is run by subStates against a new TSimFixture, so no state carries
// over from one row to the next.
class TestSimDoor : public QObject {
  Q_OBJECT

 private slots:
  void subStates_data();
  void subStates();
};

// Each row is a script, one step after another:
//   "@ms"        let that much time pass
//   "pins=XY"    the triggered inputs from now on ("pins=" none)
//   "=Door:1"    a status report requested now shows this state
//   "fs=0,1000"  ... and this FS field (feed, spindle speed)
//   "flood=1"    the flood coolant is on (0 off)
//   "said=..."   everything else the firmware wrote since the last "said="
//   anything else is sent as it is
void TestSimDoor::subStates_data() {
  // A single column: the script steps that subStates reads in order, using the step language
  // described above.
  QTest::addColumn<QByteArrayList>("script");
  const QByteArray move = "G1 X-20 F300\n";  // 5 mm/s, 0.5 s to stop

  // At 1 s the move is cruising, so "!" gives Hold:1 while it slows down. The "~" sent during the
  // slowdown is dropped: once the 0.5 s stop is over, it stays Hold:0, even a second later.
  QTest::newRow("~ in Hold:1 is ignored") << QByteArrayList{
      move, "@1000", "!", "=Hold:1", "~", "=Hold:1", "@600", "=Hold:0", "@1000", "=Hold:0"};
  QTest::newRow("~ in Hold:0 resumes")
      << QByteArrayList{move, "@1000", "!", "@600", "=Hold:0", "~", "=Run", "@4000", "=Idle"};
  QTest::newRow("! at rest holds at once, ~ ends it")
      << QByteArrayList{"!", "=Hold:0", "~", "=Idle"};

  // With the spindle on at rest, opening the door shows FS 0,0 at once. After closing and "~",
  // Door:3 shows the spindle back at 1000. Door:3 still holds at 3.9 s and turns to Idle by 4.1 s,
  // which brackets the 4 s spin-up.
  QTest::newRow("door opened at rest: Door:1 at once")
      << QByteArrayList{"M3 S1000\n", "pins=D",   "said=ok\r\n[MSG:Check Door]\r\n",
                        "=Door:1",    "fs=0,0",   "~",
                        "=Door:1",    "pins=",    "=Door:0",
                        "~",          "=Door:3",  "fs=0,1000",
                        "@3900",      "=Door:3",  "@200",
                        "=Idle",      "fs=0,1000"};
  // Sending 0x84 with no pin set still reports Check Door and goes straight to Door:0, since
  // nothing needs to stop. "~" then returns to Idle.
  QTest::newRow("door command with the door closed: Door:0")
      << QByteArrayList{"\x84", "said=[MSG:Check Door]\r\n", "=Door:0", "~", "=Idle"};
  // Opening the door while moving gives Door:2 until the 0.5 s stop is done. Closing it early does
  // not end Door:2. Only once Door:0 is reached does "~" resume to Run.
  QTest::newRow("~ in Door:2 is ignored, even once closed")
      << QByteArrayList{move,      "@1000", "pins=D",  "=Door:2", "~",       "=Door:2", "pins=",
                        "=Door:2", "@600",  "=Door:0", "@1000",   "=Door:0", "~",       "=Run"};
  QTest::newRow("~ in Door:1 is ignored")
      << QByteArrayList{move,      "@1000", "pins=D",  "@600",  "=Door:1", "~", "@1000",
                        "=Door:1", "pins=", "=Door:0", "@1000", "=Door:0", "~", "=Run"};
  // The spindle at once and 4 s to come up, then the coolant and 1 s; then
  // the motion starts from rest: 0.1 s later at 1 mm/s (60 mm/min).
  QTest::newRow("~ in Door:0 restores spindle, then coolant, then moves")
      << QByteArrayList{"M3 S1000\nM8\n" + move,
                        "@1000",
                        "pins=D",
                        "@600",
                        "=Door:1",
                        "fs=0,0",
                        "flood=0",
                        "pins=",
                        "=Door:0",
                        "~",
                        "=Door:3",
                        "fs=0,1000",
                        "flood=0",
                        "@3900",
                        "=Door:3",
                        "flood=0",
                        "@200",
                        "=Door:3",
                        "flood=1",
                        "@800",
                        "=Door:3",
                        "@200",
                        "=Run",
                        "fs=60,1000"};
  // The second "~" comes 2 s into the restore and does not restart it: 2000 + 1900 ms is still
  // Door:3, and 200 ms later it is Run, timed from the first "~".
  QTest::newRow("~ in Door:3 changes nothing") << QByteArrayList{
      "M3 S1000\n" + move, "@1000", "pins=D",  "@600", "pins=", "~", "=Door:3", "@2000", "~",
      "=Door:3",           "@1900", "=Door:3", "@200", "=Run"};
  // Reopening the door 1 s into the restore drops back to Door:1 with the spindle off (FS 0,0).
  // After the next "~" the whole 4 s wait runs again: Door:3 at 3.9 s, Run at 4.1 s.
  QTest::newRow("door opened again while restoring: all off, the restore starts over")
      << QByteArrayList{"M3 S1000\n" + move,
                        "@1000",
                        "pins=D",
                        "@600",
                        "pins=",
                        "~",
                        "@1000",
                        "=Door:3",
                        "fs=0,1000",
                        "pins=D",
                        "=Door:1",
                        "fs=0,0",
                        "pins=",
                        "=Door:0",
                        "~",
                        "@3900",
                        "=Door:3",
                        "@200",
                        "=Run"};
  // From a finished hold the door goes straight to Door:1, because the machine already stands.
  // After closing, one "~" resumes the move.
  QTest::newRow("door opened in Hold:0") << QByteArrayList{
      move, "@1000", "!", "@600", "=Hold:0", "pins=D", "=Door:1", "pins=", "=Door:0", "~", "=Run"};
  // A hold that is still slowing down becomes Door:2 until the stop ends 0.5 s later, then Door:1
  // while the pin stays set.
  QTest::newRow("door opened in Hold:1")
      << QByteArrayList{move, "@1000", "!", "=Hold:1", "pins=D", "=Door:2", "@600", "=Door:1"};
  // A jog stopped by the door ends in Idle after "~", not in Run. The unfinished jog never runs
  // again, as the Idle 2 s later shows.
  QTest::newRow("door opened while jogging: Jog while it stops, the jog is dropped")
      << QByteArrayList{"$J=G91 X-20 F300\n",
                        "@1000",
                        "pins=D",
                        "=Jog",
                        "@600",
                        "=Door:1",
                        "pins=",
                        "=Door:0",
                        "~",
                        "=Idle",
                        "@2000",
                        "=Idle"};
  QTest::newRow("feed hold in the door changes nothing")
      << QByteArrayList{move, "@1000", "pins=D", "@600", "!", "=Door:1", "pins=", "=Door:0"};
  // 0x9E during Hold:0 stops the spindle (FS 0,0). The door restore after "~" brings it back to
  // 1000 and reaches Run after the 4 s wait.
  QTest::newRow("spindle stopped in a hold comes back with the door's restore")
      << QByteArrayList{"M3 S1000\n" + move,
                        "@1000",
                        "!",
                        "@600",
                        "\x9E",
                        "=Hold:0",
                        "fs=0,0",
                        "pins=D",
                        "pins=",
                        "=Door:0",
                        "~",
                        "=Door:3",
                        "fs=0,1000",
                        "@4100",
                        "=Run"};
  // The 2 mm move and its M0 pause leave Hold:0 after 1 s. Opening and closing the door and then
  // "~" answers both the M0 and the line behind it.
  QTest::newRow("a program pause left through the door is answered")
      << QByteArrayList{"G1 X-2 F300\nM0\nG1 X-4\n",
                        "@1000",
                        "said=ok\r\n",
                        "=Hold:0",
                        "pins=D",
                        "=Door:1",
                        "pins=",
                        "~",
                        "said=[MSG:Check Door]\r\nok\r\nok\r\n",
                        "@1000",
                        "=Idle"};
  // $22=1 allows $H. The door input 100 ms into the cycle aborts it with ALARM:7, followed by a
  // fresh greeting and the unlock prompt.
  QTest::newRow("door during homing: ALARM:7") << QByteArrayList{
      "$22=1\n", "$H\n", "@100", "pins=D", "said=ok\r\nALARM:7\r\nok\r\n" + kGreeting + kUnlock,
      "=Alarm"};
  // In check mode ($C) the door pin is never reported, and the state stays Check.
  QTest::newRow("check mode does not hear the door")
      << QByteArrayList{"$C\n", "pins=D", "said=[MSG:Enabled]\r\nok\r\n", "=Check"};
  // A reset with the pin set reports Check Door both before and after the greeting, and the
  // machine comes back in Door:1.
  QTest::newRow("reset with the door open") << QByteArrayList{
      "pins=D", "\x18", "said=[MSG:Check Door]\r\n" + kGreeting + "[MSG:Check Door]\r\n",
      "=Door:1"};
}

// said collects everything written by sends, waits and pin changes until a "said=" step compares
// it and clears it. report keeps the last status, so an "fs=" step checks the report of the "="
// step before it.
void TestSimDoor::subStates() {
  QFETCH(QByteArrayList, script);
  TSimFixture f;
  QByteArray said;
  QByteArray report;
  for (int i = 0; i < script.size(); ++i) {
    const QByteArray& step = script[i];
    // Percent-encoding makes control bytes such as 0x18 or 0x84 readable in the failure message.
    const QByteArray where = "step " + QByteArray::number(i + 1) + ": " + step.toPercentEncoding();
    if (step.startsWith('@')) {
      said += f.Wait(step.mid(1).toInt());
    } else if (step.startsWith("pins=")) {
      f.Sim.SetPins(QString::fromLatin1(step.mid(5)));
      said += f.Take();
    } else if (step.startsWith('=')) {
      report = f.Status();
      QVERIFY2(StateOf(report) == step.mid(1), where + " got " + report);
    } else if (step.startsWith("fs=")) {
      QVERIFY2(Field(report, "FS") == step.mid(3), where + " got " + report);
    } else if (step.startsWith("flood=")) {
      // Compares the simulator's flood flag directly; it does not read the status report.
      QVERIFY2(f.Sim.Flood() == (step.mid(6) == "1"), where);
    } else if (step.startsWith("said=")) {
      QVERIFY2(said == step.mid(5), where + " got " + said.toPercentEncoding());
      said.clear();
    } else {
      said += f.Send(step);
    }
  }
}

QTEST_GUILESS_MAIN(TestSimDoor)
#include "tst_door.moc"

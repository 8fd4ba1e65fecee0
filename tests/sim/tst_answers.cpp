// What the firmware answers to single lines: ok, error codes, reports.

#include <QtTest>

#include "simfixture.h"

// Every slot builds its own TSimFixture, so no settings, alarm or position carry over from one
// test to the next.
class TestSimAnswers : public QObject {
  Q_OBJECT

 private slots:
  void answers_data();
  void answers();
  void settingsListing();
  void settingStoresAndTruncates();
  void alarmLocksGcodeUntilUnlocked();
  void checkModeParsesWithoutMoving();
  void reportFieldsFollowSetting10();
  void wcoAndOverridesCadence();
  void otherBuilds();
};

// Each row feeds setup first, then request. The answer must be exactly the bytes written in reply
// to request.
void TestSimAnswers::answers_data() {
  QTest::addColumn<QByteArray>("setup");
  QTest::addColumn<QByteArray>("request");
  QTest::addColumn<QByteArray>("answer");

  const QByteArray ok = "ok\r\n";
  QTest::newRow("empty line") << QByteArray() << QByteArray("\n") << ok;
  // CR and LF each end a line, so "G21\r\n" yields a second "ok" for the empty line between them.
  QTest::newRow("CR LF gives two answers") << QByteArray() << QByteArray("G21\r\n") << ok + ok;
  QTest::newRow("comments and lower case")
      << QByteArray() << QByteArray("g0 x-1 (go) ;left\n") << ok;
  QTest::newRow("build info") << QByteArray() << QByteArray("$I\n")
                              << QByteArray("[VER:1.1h.20190830:]\r\n[OPT:V,15,128]\r\nok\r\n");
  // The stored name is shown upper case with its space gone: "lathe 1" becomes LATHE1.
  QTest::newRow("machine name stored upper case")
      << QByteArray("$I=lathe 1\n") << QByteArray("$I\n")
      << QByteArray("[VER:1.1h.20190830:LATHE1]\r\n[OPT:V,15,128]\r\nok\r\n");
  QTest::newRow("help")
      << QByteArray() << QByteArray("$\n")
      << QByteArray(
             "[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]\r\nok\r\n");
  // Under G20 the feed is reported in millimetres: F10 inches * 25.4 = F254, while S1200 stays
  // unchanged.
  QTest::newRow("parser state") << QByteArray("G91 G20 M8 T3 F10 S1200\n") << QByteArray("$G\n")
                                << QByteArray(
                                       "[GC:G0 G54 G17 G20 G91 G94 M5 M8 T3 F254 S1200]\r\nok\r\n");
  // After moving to X-5 Z-2, G92 X0 Z0 makes that point zero. The G92 offset therefore reads -5 in
  // the first slot and -2 in the third, with the middle axis left at 0.
  QTest::newRow("parameters after G92")
      << QByteArray("G0 X-5 Z-2\nG92 X0 Z0\n") << QByteArray("$#\n")
      << QByteArray(
             "[G54:0.000,0.000,0.000]\r\n[G55:0.000,0.000,0.000]\r\n[G56:0.000,0.000,0.000]\r\n"
             "[G57:0.000,0.000,0.000]\r\n[G58:0.000,0.000,0.000]\r\n[G59:0.000,0.000,0.000]\r\n"
             "[G28:0.000,0.000,0.000]\r\n[G30:0.000,0.000,0.000]\r\n[G92:-5.000,0.000,-2.000]\r\n"
             "[TLO:0.000]\r\n[PRB:0.000,0.000,0.000:0]\r\nok\r\n");
  QTest::newRow("startup lines") << QByteArray() << QByteArray("$N\n")
                                 << QByteArray("$N0=\r\n$N1=\r\nok\r\n");
  QTest::newRow("check mode on") << QByteArray() << QByteArray("$C\n")
                                 << QByteArray("[MSG:Enabled]\r\nok\r\n");
  // Turning check mode off also resets, so the greeting follows the "ok".
  QTest::newRow("check mode off resets")
      << QByteArray("$C\n") << QByteArray("$C\n")
      << QByteArray("[MSG:Disabled]\r\nok\r\n\r\nGrbl 1.1h ['$' for help]\r\n");
  QTest::newRow("sleep") << QByteArray() << QByteArray("$SLP\n")
                         << QByteArray("ok\r\n[MSG:Sleeping]\r\n");
  // A reset while sleeping brings the greeting plus the unlock hint, i.e. the firmware wakes
  // locked.
  QTest::newRow("reset wakes into alarm")
      << QByteArray("$SLP\n") << QByteArray("\x18")
      << QByteArray("\r\nGrbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n");
  // Restoring defaults resets as well, so the greeting follows the "ok".
  QTest::newRow("restore defaults")
      << QByteArray("$10=2\n") << QByteArray("$RST=$\n")
      << QByteArray("[MSG:Restoring defaults]\r\nok\r\n\r\nGrbl 1.1h ['$' for help]\r\n");
  QTest::newRow("unlock when not locked") << QByteArray() << QByteArray("$X\n") << ok;
  QTest::newRow("jog as the panel sends it")
      << QByteArray() << QByteArray("$J=G91 X-0.10 F250.000\n") << ok;
  QTest::newRow("program end") << QByteArray() << QByteArray("M30\n")
                               << QByteArray("[MSG:Pgm End]\r\nok\r\n");
  QTest::newRow("tool word alone") << QByteArray() << QByteArray("T2\n") << ok;
  QTest::newRow("arc in the lathe plane")
      << QByteArray("G18 F100\n") << QByteArray("G2 X-0.2 Z-0.2 I-0.1 K-0.1\n") << ok;

  QTest::newRow("expected command letter")
      << QByteArray() << QByteArray("1G0\n") << QByteArray("error:1\r\n");
  QTest::newRow("percent line") << QByteArray() << QByteArray("%\n") << QByteArray("error:1\r\n");
  QTest::newRow("comment ends at its bracket")
      << QByteArray() << QByteArray("G0 X-1 (c) X-2\n") << QByteArray("error:25\r\n");
  QTest::newRow("bad number format")
      << QByteArray() << QByteArray("G0 X-\n") << QByteArray("error:2\r\n");
  QTest::newRow("invalid $ statement")
      << QByteArray() << QByteArray("$10=1.2.3\n") << QByteArray("error:3\r\n");
  QTest::newRow("setting value not a number")
      << QByteArray() << QByteArray("$10=abc\n") << QByteArray("error:2\r\n");
  QTest::newRow("setting unknown")
      << QByteArray() << QByteArray("$200=1\n") << QByteArray("error:3\r\n");
  QTest::newRow("negative value") << QByteArray() << QByteArray("$110=-5\n")
                                  << QByteArray("error:4\r\n");
  QTest::newRow("homing disabled")
      << QByteArray() << QByteArray("$H\n") << QByteArray("error:5\r\n");
  QTest::newRow("step pulse too short")
      << QByteArray() << QByteArray("$0=2\n") << QByteArray("error:6\r\n");
  QTest::newRow("soft limits need homing")
      << QByteArray() << QByteArray("$20=1\n") << QByteArray("error:10\r\n");
  // "G0" plus 78 zeros is 80 characters, which is one too many. The next row, "G0X" plus 76 zeros,
  // is 79 characters and accepted.
  QTest::newRow("line too long") << QByteArray() << QByteArray("G0" + QByteArray(78, '0') + "\n")
                                 << QByteArray("error:11\r\n");
  QTest::newRow("79 characters are fine")
      << QByteArray() << QByteArray("G0X" + QByteArray(76, '0') + "\n") << ok;
  // The raw line is 84 characters with its spaces, but only 79 without them, so it passes.
  QTest::newRow("spaces do not count")
      << QByteArray() << QByteArray("G0 X" + QByteArray(76, '0') + "    \n") << ok;
  QTest::newRow("step rate too high")
      << QByteArray() << QByteArray("$100=5000\n") << QByteArray("error:12\r\n");
  QTest::newRow("jog with spindle word")
      << QByteArray() << QByteArray("$J=G91 X1 S100 F100\n") << QByteArray("error:16\r\n");
  QTest::newRow("jog with M word")
      << QByteArray() << QByteArray("$J=G91 X1 F100 M3\n") << QByteArray("error:16\r\n");
  QTest::newRow("jog without feed")
      << QByteArray() << QByteArray("$J=G91 X1\n") << QByteArray("error:22\r\n");
  QTest::newRow("unsupported G") << QByteArray() << QByteArray("G5\n")
                                 << QByteArray("error:20\r\n");
  QTest::newRow("no mist on the stock build")
      << QByteArray() << QByteArray("M7\n") << QByteArray("error:20\r\n");
  QTest::newRow("tool change M6") << QByteArray() << QByteArray("M6\n")
                                  << QByteArray("error:20\r\n");
  // M6 is refused on the stock build whichever side of the T word it stands on.
  QTest::newRow("tool change M06 T2")
      << QByteArray() << QByteArray("M06 T2\n") << QByteArray("error:20\r\n");
  QTest::newRow("tool change T2 M6")
      << QByteArray() << QByteArray("T2 M6\n") << QByteArray("error:20\r\n");
  QTest::newRow("unsupported letter")
      << QByteArray() << QByteArray("G0 A1\n") << QByteArray("error:20\r\n");
  QTest::newRow("modal group conflict")
      << QByteArray() << QByteArray("G90 G91\n") << QByteArray("error:21\r\n");
  QTest::newRow("two motion commands")
      << QByteArray() << QByteArray("G0 G1 X1\n") << QByteArray("error:24\r\n");
  QTest::newRow("feed undefined") << QByteArray() << QByteArray("G1 X1\n")
                                  << QByteArray("error:22\r\n");
  QTest::newRow("G code not integer")
      << QByteArray() << QByteArray("G1.5 X1\n") << QByteArray("error:23\r\n");
  QTest::newRow("two axis commands")
      << QByteArray() << QByteArray("G0 G92 X1\n") << QByteArray("error:24\r\n");
  QTest::newRow("word repeated") << QByteArray() << QByteArray("G0 X1 X2\n")
                                 << QByteArray("error:25\r\n");
  QTest::newRow("G92 without axes")
      << QByteArray() << QByteArray("G92\n") << QByteArray("error:26\r\n");
  QTest::newRow("dwell without P")
      << QByteArray() << QByteArray("G4\n") << QByteArray("error:28\r\n");
  QTest::newRow("G53 in arc mode")
      << QByteArray("F100\n") << QByteArray("G53 G2 X1 I1\n") << QByteArray("error:30\r\n");
  QTest::newRow("axis words without motion")
      << QByteArray() << QByteArray("G80 X1\n") << QByteArray("error:31\r\n");
  QTest::newRow("arc without offsets")
      << QByteArray("F100\n") << QByteArray("G2 X1\n") << QByteArray("error:35\r\n");
  // The target X0 equals the current position, so a radius arc has no distinct endpoint and gets
  // error 33.
  QTest::newRow("arc radius to itself")
      << QByteArray("F100\n") << QByteArray("G2 X0 R5\n") << QByteArray("error:33\r\n");
  QTest::newRow("unused word") << QByteArray() << QByteArray("G0 X1 I5\n")
                               << QByteArray("error:36\r\n");
  QTest::newRow("tool number too large")
      << QByteArray() << QByteArray("T300\n") << QByteArray("error:38\r\n");
}

// The setup's own answers are discarded. Waiting 60000 ms lets any motion the setup started finish
// first. Send clears Output before feeding, so only the request's reply is compared.
void TestSimAnswers::answers() {
  QFETCH(QByteArray, setup);
  QFETCH(QByteArray, request);
  QFETCH(QByteArray, answer);
  TSimFixture f;
  f.Send(setup);
  f.Wait(60000);  // whatever the setup moves is done
  QCOMPARE(f.Send(request), answer);
}

void TestSimAnswers::settingsListing() {
  TSimFixture f;
  // The listing is split on LF only, so each element keeps its trailing CR, as the first-line
  // check shows.
  const QByteArray listing = f.Send("$$\n");
  const QList<QByteArray> lines = listing.split('\n');
  QCOMPARE(lines.size(), 36);  // 34 settings, ok, and the empty rest after the last LF
  QCOMPARE(lines.first(), QByteArray("$0=10\r"));
  QVERIFY(listing.contains("\r\n$11=0.010\r\n$12=0.002\r\n"));
  QVERIFY(listing.contains("\r\n$27=1.000\r\n$30=1000\r\n$31=0\r\n$32=0\r\n"));
  QVERIFY(listing.contains("\r\n$110=500.000\r\n$111=500.000\r\n$112=500.000\r\n"));
  QVERIFY(listing.endsWith("$132=200.000\r\nok\r\n"));
}

// All four lines go in one batch. $20=1 is accepted because $22=1 comes just before it; alone it
// gives error 10, as the "soft limits need homing" row shows.
void TestSimAnswers::settingStoresAndTruncates() {
  TSimFixture f;
  QCOMPARE(f.Send("$10=3.7\n$110=750.5\n$22=1\n$20=1\n"), QByteArray("ok\r\nok\r\nok\r\nok\r\n"));
  const QByteArray listing = f.Send("$$\n");
  // $10 holds an integer, so 3.7 is stored as 3, while $110 keeps three decimals.
  QVERIFY(listing.contains("$10=3\r\n"));
  QVERIFY(listing.contains("$110=750.500\r\n"));
  QVERIFY(listing.contains("$20=1\r\n$21=0\r\n$22=1\r\n"));
  // Homing off takes soft limits with it.
  f.Send("$22=0\n");
  QVERIFY(f.Send("$$\n").contains("$20=0\r\n$21=0\r\n$22=0\r\n"));
}

void TestSimAnswers::alarmLocksGcodeUntilUnlocked() {
  TSimFixture f;
  // Homing is enabled before PowerUp, so the firmware starts locked. The greeting then carries the
  // unlock hint, and the first report says Alarm.
  QVERIFY(f.Sim.SetSetting(22, 1));
  f.Sim.PowerUp();
  QCOMPARE(f.Take(), QByteArray("\r\nGrbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n"));
  QVERIFY(f.Status().startsWith("<Alarm|"));
  // While locked, a G-code line gets error 9 and a jog gets error 8.
  QCOMPARE(f.Send("G0 X-1\n"), QByteArray("error:9\r\n"));
  QCOMPARE(f.Send("$J=G91 X-1 F100\n"), QByteArray("error:8\r\n"));
  QVERIFY(f.Send("$$\n").endsWith("ok\r\n"));  // settings stay readable
  QCOMPARE(f.Send("$X\n"), QByteArray("[MSG:Caution: Unlocked]\r\nok\r\n"));
  QCOMPARE(f.Send("G0 X-1\n"), QByteArray("ok\r\n"));
  // This wait lets the G0 move finish so the reset comes from Idle.
  f.Wait(1000);
  // A reset from Idle does not lock again.
  QCOMPARE(f.Send("\x18"), QByteArray("\r\nGrbl 1.1h ['$' for help]\r\n"));
}

void TestSimAnswers::checkModeParsesWithoutMoving() {
  TSimFixture f;
  f.Send("$C\n");
  // In check mode a G1 without a feed is still rejected (error 22), and the same move with F100 is
  // accepted.
  QCOMPARE(f.Send("G0 X-10\nG1 X-5\nF100 G1 X-5\n"), QByteArray("ok\r\nerror:22\r\nok\r\n"));
  f.Wait(5000);
  // After 5000 ms the position is still zero because check mode parses without moving.
  QVERIFY(f.Status().startsWith("<Check|MPos:0.000,0.000,0.000|"));
}

void TestSimAnswers::reportFieldsFollowSetting10() {
  TSimFixture f;
  f.Send("G0 X-3\nG92 X1\n");
  f.Wait(5000);
  f.Status();
  // MPos shows the machine's X of -3 even though G92 X1 made the work X 1. With $10=0 the report
  // shows that WPos instead.
  QVERIFY(f.Status().startsWith("<Idle|MPos:-3.000,0.000,0.000|FS:0,0"));
  f.Send("$10=0\n");
  QVERIFY(f.Status().startsWith("<Idle|WPos:1.000,0.000,0.000|FS:0,0"));
  f.Send("$10=2\n");
  // $10=2 adds the buffer field Bf:15,128, matching the 15,128 in the build's OPT line.
  QVERIFY(f.Status().startsWith("<Idle|WPos:1.000,0.000,0.000|Bf:15,128|FS:0,0"));
  f.Sim.SetPins("DX");
  // Pins set as "DX" are reported as "XD": the order comes from the report, not from SetPins.
  QVERIFY(f.Status().contains("|Pn:XD"));
}

// WCO in the first report after a reset, Ov in the second; a changed offset
// shows in the next report, a changed override in the next one without WCO.
void TestSimAnswers::wcoAndOverridesCadence() {
  TSimFixture f;
  // Report 1 carries WCO and report 2 carries Ov. Reports 3 to 10 have no WCO, and report 11 has
  // it again, ten reports after the first.
  QCOMPARE(f.Status(),
           QByteArray("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n"));
  QCOMPARE(f.Status(), QByteArray("<Idle|MPos:0.000,0.000,0.000|FS:0,0|Ov:100,100,100>\r\n"));
  for (int i = 0; i < 8; ++i) QVERIFY(!f.Status().contains("|WCO:"));
  QVERIFY(f.Status().contains("|WCO:"));  // every tenth report when idle
  f.Send("G92 X2\n");
  // G92 X2 at machine X0 gives an offset of -2.
  QCOMPARE(f.Status(),
           QByteArray("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-2.000,0.000,0.000>\r\n"));
  f.Send("M3 S800\n");
  // After M3 S800 the FS field shows spindle speed 800, and A:S appears alongside Ov.
  QCOMPARE(f.Status(), QByteArray("<Idle|MPos:0.000,0.000,0.000|FS:0,800|Ov:100,100,100|A:S>\r\n"));
  f.Send("\x91");  // feed +10
  // Each \x91 raises the feed override by 10, from 100 to 110.
  QCOMPARE(f.Status(), QByteArray("<Idle|MPos:0.000,0.000,0.000|FS:0,800|Ov:110,100,100|A:S>\r\n"));
  f.Send("G92 X0\n\x9A");  // offset and spindle override change together
  // With both changed at once, WCO comes in the first report and the Ov with spindle override 110
  // in the one after; they never share a report.
  QVERIFY(f.Status().endsWith("|WCO:0.000,0.000,0.000>\r\n"));
  QVERIFY(f.Status().endsWith("|Ov:110,100,110|A:S>\r\n"));
}

// The switches for boards that differ from the stock build.
void TestSimAnswers::otherBuilds() {
  // Mist and AcceptM6 switch on what the stock build rejects with error 20: M7 and T2 M6.
  TSimBuild build;
  build.Mist = true;
  build.AcceptM6 = true;
  TSimFixture f(build);
  QCOMPARE(f.Send("M7\n"), QByteArray("ok\r\n"));
  QByteArray reports = f.Status();
  reports += f.Status();  // overrides and accessories come in every other report here
  QVERIFY2(reports.contains("|A:M>\r\n"), reports);
  QCOMPARE(f.Send("T2 M6\n"), QByteArray("ok\r\n"));
  // With mist built in, the OPT field gains M next to V.
  QVERIFY(f.Send("$I\n").contains("[OPT:VM,15,128]"));
}

QTEST_GUILESS_MAIN(TestSimAnswers)
#include "tst_answers.moc"

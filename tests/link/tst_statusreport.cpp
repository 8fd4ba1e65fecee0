/*
 * Checks how TCNC reads the controller's status reports, given as "<State|Field:values|...>"
 * lines. Each test builds a fresh TCNC, feeds lines through ProcessLine or ParseStatusReport, then
 * compares its public fields or the events captured by RecordEvents. State carries over only
 * between the reports within one data row. The data-driven tests pair each _data method with a
 * method that fetches that row's columns. The last test checks how StateIndex maps state strings
 * to indices.
 */
#include <QTest>

#include "cnc.h"
#include "fakecomport.h"

// Registering the triple is what lets it serve as a QTest column and a QFETCH type.
Q_DECLARE_METATYPE(TAxisTriple)

namespace {

// Short form for the triples in the data rows, in x, y, z order.
TAxisTriple T(double x, double y, double z) {
  return {x, y, z};
}

}  // namespace

class TestStatusReport : public QObject {
  Q_OBJECT

 private slots:
  // Each row feeds its reports in order into a fresh link and checks the
  // machine state afterwards. Pins: the letters of the flags that are set.
  void machineState_data() {
    // Every newRow below must stream its values in exactly this column order.
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<TAxisTriple>("machinePos");
    QTest::addColumn<TAxisTriple>("workPos");
    QTest::addColumn<TAxisTriple>("workOffset");
    QTest::addColumn<double>("feed");
    QTest::addColumn<double>("speed");
    QTest::addColumn<TAxisTriple>("overrides");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("flood");
    QTest::addColumn<bool>("mist");
    QTest::addColumn<QString>("pins");

    // With a WCO in the same report, the first report gives WorkPos equal to MPos (1,2,3). The
    // second report subtracts the stored offset: (1-0.5, 2-0, 3-(-1)) = (0.5,2,4).
    const QString withOffset = "<Idle|MPos:1.000,2.000,3.000|FS:0,0|WCO:0.500,0.000,-1.000>";
    QTest::newRow("offset applies from the next report")
        << QStringList{withOffset} << T(1, 2, 3) << T(1, 2, 3) << T(0.5, 0, -1) << 0.0 << 0.0
        << T(0, 0, 0) << 0 << false << false << "";
    QTest::newRow("same report again")
        << QStringList{withOffset, withOffset} << T(1, 2, 3) << T(0.5, 2, 4) << T(0.5, 0, -1) << 0.0
        << 0.0 << T(0, 0, 0) << 0 << false << false << "";
    // A WPos report gives the machine position as WPos plus the stored offset: (10+1, 0+0, -5+1) =
    // (11,0,-4). "A:SF" gives direction 1 and flood on.
    QTest::newRow("work position report")
        << QStringList{"<Idle|WPos:0,0,0|WCO:1.000,0.000,1.000>",
                       "<Run|WPos:10.000,0.000,-5.000|FS:500,8000|Ov:100,100,110|A:SF>"}
        << T(11, 0, -4) << T(10, 0, -5) << T(1, 0, 1) << 500.0 << 8000.0 << T(100, 100, 110) << 1
        << true << false << "";
    // "C" gives direction 2 and "M" turns mist on; with no FS field, feed and speed stay 0.
    QTest::newRow("counter-clockwise and mist")
        << QStringList{"<Run|MPos:0,0,0|Ov:100,100,100|A:CM>"} << T(0, 0, 0) << T(0, 0, 0)
        << T(0, 0, 0) << 0.0 << 0.0 << T(100, 100, 100) << 2 << false << true << "";
    // With both S and C present, the expected direction is 1.
    QTest::newRow("clockwise wins")
        << QStringList{"<Run|MPos:0,0,0|A:SC>"} << T(0, 0, 0) << T(0, 0, 0) << T(0, 0, 0) << 0.0
        << 0.0 << T(0, 0, 0) << 1 << false << false << "";
    // A report carrying neither Ov nor A leaves direction and flood as the earlier report set
    // them.
    QTest::newRow("accessories kept in a report without Ov")
        << QStringList{"<Run|MPos:0,0,0|A:SF>", "<Run|MPos:0,0,0|FS:100,1000>"} << T(0, 0, 0)
        << T(0, 0, 0) << T(0, 0, 0) << 100.0 << 1000.0 << T(0, 0, 0) << 1 << true << false << "";
    // The controller sends "A:" only while something is on.
    QTest::newRow("Ov without A: all off")
        << QStringList{"<Idle|MPos:0,0,0|FS:0,800|Ov:100,100,100|A:SFM>",
                       "<Idle|MPos:0,0,0|FS:0,0|Ov:100,100,100>"}
        << T(0, 0, 0) << T(0, 0, 0) << T(0, 0, 0) << 0.0 << 0.0 << T(100, 100, 100) << 0 << false
        << false << "";
    // Each letter after "Pn:" sets one pin flag; the test rebuilds the string in the order X Y Z P
    // D H R S.
    QTest::newRow("pins") << QStringList{"<Idle|MPos:0,0,0|Pn:XZD>"} << T(0, 0, 0) << T(0, 0, 0)
                          << T(0, 0, 0) << 0.0 << 0.0 << T(0, 0, 0) << 0 << false << false << "XZD";
    QTest::newRow("all pins") << QStringList{"<Idle|MPos:0,0,0|Pn:XYZPDHRS>"} << T(0, 0, 0)
                              << T(0, 0, 0) << T(0, 0, 0) << 0.0 << 0.0 << T(0, 0, 0) << 0 << false
                              << false << "XYZPDHRS";
    // A report without a Pn field clears every pin flag.
    QTest::newRow("pins cleared without Pn")
        << QStringList{"<Idle|MPos:0,0,0|Pn:XZD>", "<Idle|MPos:0,0,0>"} << T(0, 0, 0) << T(0, 0, 0)
        << T(0, 0, 0) << 0.0 << 0.0 << T(0, 0, 0) << 0 << false << false << "";
    // "F:" alone updates the feed only, so the speed of 8000 from the earlier FS stays.
    QTest::newRow("feed alone keeps speed")
        << QStringList{"<Run|MPos:0,0,0|FS:500,8000>", "<Run|MPos:0,0,0|F:250>"} << T(0, 0, 0)
        << T(0, 0, 0) << T(0, 0, 0) << 250.0 << 8000.0 << T(0, 0, 0) << 0 << false << false << "";
    // The unknown fields Bf and Ln are skipped. The second report uses the stored WCO: (5-1, 6-1,
    // 7-1) = (4,5,6).
    QTest::newRow("fields in any order, others ignored")
        << QStringList{"<Idle|MPos:5,6,7|Bf:15,128|Ln:99|WCO:1,1,1|Pn:P>",
                       "<Idle|MPos:5,6,7|Bf:15,128>"}
        << T(5, 6, 7) << T(4, 5, 6) << T(1, 1, 1) << 0.0 << 0.0 << T(0, 0, 0) << 0 << false << false
        << "";
  }
  void machineState() {
    QFETCH(QStringList, reports);
    QFETCH(TAxisTriple, machinePos);
    QFETCH(TAxisTriple, workPos);
    QFETCH(TAxisTriple, workOffset);
    QFETCH(double, feed);
    QFETCH(double, speed);
    QFETCH(TAxisTriple, overrides);
    QFETCH(int, direction);
    QFETCH(bool, flood);
    QFETCH(bool, mist);
    QFETCH(QString, pins);

    TCNC cnc(nullptr);
    for (const QString& report : reports) cnc.ProcessLine(report);
    QCOMPARE(cnc.MachinePos, machinePos);
    QCOMPARE(cnc.WorkPos, workPos);
    QCOMPARE(cnc.WorkOffset, workOffset);
    QCOMPARE(cnc.FeedRate, feed);
    QCOMPARE(cnc.SpindleSpeed, speed);
    QCOMPARE(cnc.Overrides, overrides);
    // The direction is cast to int so it compares against the int column.
    QCOMPARE(int(cnc.SpindleDirection), direction);
    QCOMPARE(cnc.Flood, flood);
    QCOMPARE(cnc.Mist, mist);
    QString set;
    // The fixed letter order here means the expected pin strings must list their letters in this
    // same order.
    const std::pair<char, bool> flags[] = {
        {'X', cnc.PinX},    {'Y', cnc.PinY},    {'Z', cnc.PinZ},     {'P', cnc.PinProbe},
        {'D', cnc.PinDoor}, {'H', cnc.PinHold}, {'R', cnc.PinReset}, {'S', cnc.PinCycleStart}};
    for (const auto& [letter, on] : flags)
      if (on) set += QLatin1Char(letter);
    QCOMPARE(set, pins);
  }

  void eventOrder_data() {
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("expected");
    // A first report raises, in order, the two state events, then the report without its angle
    // brackets, then the whole line.
    QTest::newRow("new state") << QStringList{"<Idle|MPos:0,0,0>"}
                               << QStringList{"StateShown", "StateChanged",
                                              "StatusReport:Idle|MPos:0,0,0",
                                              "Line:<Idle|MPos:0,0,0>"};
    // When the state word is unchanged, no state events are raised.
    QTest::newRow("same state") << QStringList{"<Idle|MPos:0,0,0>", "<Idle|MPos:1,0,0>"}
                                << QStringList{"StatusReport:Idle|MPos:1,0,0",
                                               "Line:<Idle|MPos:1,0,0>"};
    // "Hold:0" and "Hold:1" differ as strings, so the phase change counts as a state change.
    QTest::newRow("hold phases differ")
        << QStringList{"<Hold:0|MPos:0,0,0>", "<Hold:1|MPos:0,0,0>"}
        << QStringList{"StateShown", "StateChanged", "StatusReport:Hold:1|MPos:0,0,0",
                       "Line:<Hold:1|MPos:0,0,0>"};
  }
  void eventOrder() {
    QFETCH(QStringList, reports);
    QFETCH(QStringList, expected);
    TCNC cnc(nullptr);
    QStringList events;
    RecordEvents(cnc, events);
    cnc.Ready = true;
    cnc.SettingsPhase = 2;
    cnc.Version = "1.1h";
    for (const QString& report : reports) {
      // Clearing before every line keeps only the events of the last report in each row.
      events.clear();
      cnc.ProcessLine(report);
    }
    QCOMPARE(events, expected);
  }

  // The state handlers see the new state with the previous positions.
  void stateHandlersSeeOldPositions() {
    TCNC cnc(nullptr);
    cnc.ProcessLine("<Idle|MPos:1,2,3>");
    TAxisTriple seen;
    QString state;
    // The handler is installed after the first report, so it fires only during the second one. It
    // reads State, which is already "Run", and MachinePos, which is still (1,2,3).
    cnc.OnStateShown = [&] {
      seen = cnc.MachinePos;
      state = cnc.State;
    };
    cnc.ProcessLine("<Run|MPos:4,5,6>");
    QCOMPARE(state, QString("Run"));
    QCOMPARE(seen, T(1, 2, 3));
    QCOMPARE(cnc.MachinePos, T(4, 5, 6));
  }

  // A malformed number: the fields before it are taken, the rest not, and
  // neither the report event nor the line event is raised.
  void malformedNumber_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<TAxisTriple>("machinePos");
    QTest::addColumn<double>("feed");
    QTest::addColumn<double>("speed");
    // MPos takes x=1 and y=2, then the missing z throws; FS is never reached, so feed and speed
    // stay 0.
    QTest::newRow("short triple") << "<Run|MPos:1,2|FS:5,5>" << T(1, 2, 0) << 0.0 << 0.0;
    // The feed of 5 is stored before "x" fails, and Pn is never reached, so PinX stays false.
    QTest::newRow("bad speed after feed")
        << "<Run|MPos:1,2,3|FS:5,x|Pn:X>" << T(1, 2, 3) << 5.0 << 0.0;
    // Split on commas, "1,5;2,3" yields 1, then "5;2" fails, leaving (1,0,0).
    QTest::newRow("comma decimal") << "<Run|MPos:1,5;2,3>" << T(1, 0, 0) << 0.0 << 0.0;
  }
  void malformedNumber() {
    QFETCH(QString, report);
    QFETCH(TAxisTriple, machinePos);
    QFETCH(double, feed);
    QFETCH(double, speed);
    TCNC cnc(nullptr);
    QStringList events;
    RecordEvents(cnc, events);
    // The state word is already applied when the number fails, so State is "Run" and the state
    // events have fired.
    QVERIFY_THROWS_EXCEPTION(TConversionError, cnc.ParseStatusReport(report));
    QCOMPARE(cnc.State, QString("Run"));
    QCOMPARE(cnc.MachinePos, machinePos);
    QCOMPARE(cnc.FeedRate, feed);
    QCOMPARE(cnc.SpindleSpeed, speed);
    QVERIFY(!cnc.PinX);
    // Only the state events appear; the report and line events are not raised.
    QCOMPARE(events, (QStringList{"StateShown", "StateChanged"}));
  }

  // Door with or without a suffix maps to 6, while Hold needs ":0" or ":1". Matching is
  // case-sensitive, and any other string, including an empty one, gives -1.
  void stateIndex_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("index");
    QTest::newRow("Idle") << "Idle" << 0;
    QTest::newRow("Run") << "Run" << 1;
    QTest::newRow("Jog") << "Jog" << 2;
    QTest::newRow("Alarm") << "Alarm" << 3;
    QTest::newRow("Hold:0") << "Hold:0" << 4;
    QTest::newRow("Hold:1") << "Hold:1" << 5;
    QTest::newRow("Door") << "Door" << 6;
    QTest::newRow("Door:1") << "Door:1" << 6;
    QTest::newRow("Door:3") << "Door:3" << 6;
    QTest::newRow("Hold without number") << "Hold" << -1;
    QTest::newRow("Home") << "Home" << -1;
    QTest::newRow("Check") << "Check" << -1;
    QTest::newRow("Sleep") << "Sleep" << -1;
    QTest::newRow("lower case") << "idle" << -1;
    QTest::newRow("empty") << "" << -1;
  }
  void stateIndex() {
    QFETCH(QString, state);
    QFETCH(int, index);
    TCNC cnc(nullptr);
    // State is set directly, so StateIndex is tested on the string alone, without parsing a
    // report.
    cnc.State = state;
    QCOMPARE(cnc.StateIndex(), index);
  }
};

QTEST_GUILESS_MAIN(TestStatusReport)
#include "tst_statusreport.moc"

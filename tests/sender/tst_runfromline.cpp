// Starting a program at a chosen line: the modes in force there, the
// commands sent before it and the approach, and the sender's run.
#include <QtTest>

#include "programlines.h"
#include "runfromline.h"
#include "senderrig.h"

namespace {

// The modes as the controller's $G would list them, with the feed in mm/min.
QString Modes(const TGCodeModalState& s) {
  // Units, distance mode, plane, coordinate system, motion, feed, spindle and speed in one fixed
  // order; a feed of 10 in/min is listed as F254, that is 10 × 25.4.
  QString text = QStringLiteral("G%1 G%2 G%3 G%4 G%5 F%6 M%7 S%8")
                     .arg(s.Inches ? 20 : 21)
                     .arg(s.Incremental ? 91 : 90)
                     .arg(s.Plane)
                     .arg(s.CoordSystem)
                     .arg(s.Motion)
                     .arg(s.Feed)
                     .arg(s.Spindle)
                     .arg(s.SpindleSpeed);
  if (s.Mist) text += QStringLiteral(" M7");
  if (s.Flood) text += QStringLiteral(" M8");
  // Mist and flood can both be listed; M9 appears only when neither is on.
  if (!s.Mist && !s.Flood) text += QStringLiteral(" M9");
  // The tool is printed as held, and -1 shows up in rows where no tool word was read.
  return text + QStringLiteral(" T%1").arg(s.Tool);
}

// A tool with only its ID set, enough for the plan to compare it with the tool the program asks
// for.
TCNCToolPtr MakeTool(const QString& id) {
  auto tool = std::make_shared<TCNCTool>();
  tool->ID = id;
  return tool;
}

const QByteArray FacingProgram =
    "G21 G18 G90\nG0 X0 Z0\nT1\nM3 S800\nG0 X0 Z-0.5\nG1 X-20 F150\nG0 Z0";

}  // namespace

class TestRunFromLine : public QObject {
  Q_OBJECT

 private slots:
  // Each case worked out by hand from the program.
  void modesAndCommandsAtALine_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<int>("line");
    QTest::addColumn<double>("presentX");
    QTest::addColumn<QString>("currentTool");
    QTest::addColumn<bool>("offsetsKnown");  // G54 at X0, G55 at X-5
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("notes");

    // The present X of -20 is below the program's X0, so the approach first goes to X0; commands
    // run tool, modes, spindle, coolant, safe X, Z, the feed move to the start, then G90 G1 F150.
    QTest::newRow("facing, same tool, safe X the top of the program")
        << FacingProgram << 6 << -20.0 << "T1" << false << "G21 G90 G18 G54 G1 F150 M3 S800 M9 T1"
        << QStringList{"G21 G18 G54", "S800 M3",          "M9",         "G90 G0 X0.000",
                       "G0 Z-0.500",  "G1 X-20.000 F150", "G90 G1 F150"}
        << QStringList{};
    // With T4 in force and T1 needed, the T1 change is sent first, and a present X of 3 above X0
    // becomes the safe X.
    QTest::newRow("another tool in force: its change comes first; present X higher")
        << FacingProgram << 6 << 3.0 << "T4" << false << "G21 G90 G18 G54 G1 F150 M3 S800 M9 T1"
        << QStringList{"T1",         "G21 G18 G54",      "S800 M3",    "M9", "G90 G0 X3.000",
                       "G0 Z-0.500", "G1 X-20.000 F150", "G90 G1 F150"}
        << QStringList{};
    // In inches the approach prints four decimals and uses G90; the start X is 0.5 - 0.1 = 0.4
    // from the G91 move, and the last command restores G91 with F10 as written.
    QTest::newRow("inches, incremental, counter-clockwise, mist")
        << QByteArray("G20 G18 G90\nG0 X0.5 Z0\nM4 S500\nM7\nG91 G1 X-0.1 F10\nG1 Z-1") << 5 << 0.0
        << "" << false << "G20 G91 G18 G54 G1 F254 M4 S500 M7 T-1"
        << QStringList{"G20 G18 G54", "S500 M4",        "M7",        "G90 G0 X0.5000",
                       "G0 Z0.0000",  "G1 X0.4000 F10", "G91 G1 F10"}
        << QStringList{};
    const QByteArray coolant =
        "G18 G21\nG0 X5 Z1\nM8\nM7\nM9\nM8\nM3 S300\nG1 Z-3 F100\nM30\nG0 X5 Z1";
    QTest::newRow("flood after mist and off; no feed yet: rapid approach")
        << coolant << 7 << 0.0 << "" << false << "G21 G90 G18 G54 G0 F0 M3 S300 M8 T-1"
        << QStringList{"G21 G18 G54", "S300 M3",   "M8",    "G90 G0 X5.000",
                       "G0 Z1.000",   "G0 X5.000", "G90 G0"}
        << QStringList{};
    QTest::newRow("after the program end: the controller's modes again")
        << coolant << 9 << 0.0 << "" << false << "G21 G90 G17 G54 G1 F100 M5 S300 M9 T-1"
        << QStringList{"G21 G17 G54",    "M5",         "M9", "G90 G0 X5.000", "G0 Z-3.000",
                       "G1 X5.000 F100", "G90 G1 F100"}
        << QStringList{};
    const QByteArray g55 = "G18 G54\nG0 X10 Z0\nG55\nG0 X2 Z-1\nG1 Z-5 F100";
    // G55's origin is at X-5, so the earlier X10 in G54 is X15 in G55, and that is the safe X.
    QTest::newRow("G55 with both offsets known: safe X in G55")
        << g55 << 4 << 0.0 << "" << true << "G21 G90 G18 G55 G0 F0 M5 S0 M9 T-1"
        << QStringList{"G21 G18 G55", "M5",        "M9",    "G90 G0 X15.000",
                       "G0 Z-1.000",  "G0 X2.000", "G90 G0"}
        << QStringList{};
    QTest::newRow("G55 without offsets: as if both had one origin")
        << g55 << 4 << 0.0 << "" << false << "G21 G90 G18 G55 G0 F0 M5 S0 M9 T-1"
        << QStringList{"G21 G18 G55", "M5",        "M9",    "G90 G0 X10.000",
                       "G0 Z-1.000",  "G0 X2.000", "G90 G0"}
        << QStringList{};
    const QByteArray arcs =
        "G18 G21 F100\nG0 X0 Z0\nG1 X-2\nG2 X-2 Z-4 R2\nG2 X-2 Z-8 R2\nX-2 Z-12 R2";
    QTest::newRow("an arc after a straight move starts exactly")
        << arcs << 3 << 0.0 << "" << false << "G21 G90 G18 G54 G1 F100 M5 S0 M9 T-1"
        << QStringList{"G21 G18 G54",     "M5",         "M9", "G90 G0 X0.000", "G0 Z0.000",
                       "G1 X-2.000 F100", "G90 G1 F100"}
        << QStringList{};
    QTest::newRow("an arc after an arc: the arc mode cannot be set without a move")
        << arcs << 4 << 0.0 << "" << false << "G21 G90 G18 G54 G2 F100 M5 S0 M9 T-1"
        << QStringList{"G21 G18 G54",     "M5",      "M9", "G90 G0 X0.000", "G0 Z-4.000",
                       "G1 X-2.000 F100", "G90 F100"}
        << QStringList{"LINE 4 LIES IN THE MIDDLE OF AN ARC: THE RESTART CANNOT BE EXACT"};
    QTest::newRow("a line going on in arc mode without a G word")
        << arcs << 5 << 0.0 << "" << false << "G21 G90 G18 G54 G2 F100 M5 S0 M9 T-1"
        << QStringList{"G21 G18 G54",     "M5",      "M9", "G90 G0 X0.000", "G0 Z-8.000",
                       "G1 X-2.000 F100", "G90 F100"}
        << QStringList{"LINE 5 LIES IN THE MIDDLE OF AN ARC: THE RESTART CANNOT BE EXACT",
                       "LINE 5 GOES ON IN ARC MODE WITHOUT A G2 OR G3 OF ITS OWN, WHICH THE "
                       "APPROACH ENDS: START FROM THE LINE THAT NAMES IT"};
    QTest::newRow("place not known yet: no approach")
        << QByteArray("G18\nM3 S100\nG0 X1 Z1") << 2 << 0.0 << "" << false
        << "G21 G90 G18 G54 G0 F0 M3 S100 M9 T-1"
        << QStringList{"G21 G18 G54", "S100 M3", "M9", "G90 G0"}
        << QStringList{"THE TOOL'S PLACE BEFORE LINE 2 IS NOT KNOWN: NO APPROACH MOVES"};
    const QByteArray tools = "G0 X0 Z0\nT1\nG0 X1\nT2\nG0 X2\nG5\nG0 X3";
    QTest::newRow("a tool line chosen changes the tool itself")
        << tools << 3 << 0.0 << "" << false << "G21 G90 G17 G54 G0 F0 M5 S0 M9 T1"
        << QStringList{"G21 G17 G54", "M5",        "M9",    "G90 G0 X1.000",
                       "G0 Z0.000",   "G0 X1.000", "G90 G0"}
        << QStringList{};
    QTest::newRow("skipped lines before the chosen one are named")
        << tools << 6 << 0.0 << "T2" << false << "G21 G90 G17 G54 G0 F0 M5 S0 M9 T2"
        << QStringList{"G21 G17 G54", "M5",        "M9",    "G90 G0 X2.000",
                       "G0 Z0.000",   "G0 X2.000", "G90 G0"}
        << QStringList{"LINES BEFORE LINE 6 THAT COULD NOT BE INTERPRETED: 1"};
  }
  void modesAndCommandsAtALine() {
    QFETCH(QByteArray, program);
    QFETCH(int, line);
    QFETCH(double, presentX);
    QFETCH(QString, currentTool);
    QFETCH(bool, offsetsKnown);
    QFETCH(QString, modes);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, notes);
    TGCodeInterpreter fresh;
    // Index 1 is G55; only when offsetsKnown is set does the plan trust the first two origins.
    fresh.CoordOffsets[1].X = -5;
    if (offsetsKnown) fresh.CoordOffsetKnown = {true, true, false, false, false, false};
    const TCNCToolPtr tool = MakeTool(currentTool);
    const TRunFromLinePlan plan =
        PlanRunFromLine(ProgramLines(program), line, presentX, tool.get(), fresh);
    QCOMPARE(Modes(plan.State), modes);
    QCOMPARE(plan.Commands(), commands);
    QCOMPARE(plan.Notes, notes);
  }

  // Boring needs a smaller safe X: the operator's value rewrites the approach.
  void safeXChangedByTheOperator() {
    // Without an interpreter the plan still works out a safe X of 0 from the present X of -20 and
    // the program's X0.
    TRunFromLinePlan plan = PlanRunFromLine(ProgramLines(FacingProgram), 6, -20, nullptr);
    QCOMPARE(plan.SafeX, 0.0);
    // Only the first approach move takes the new value; the Z move and the feed move to X-20 stay.
    plan.SetSafeX(-25.5);
    QCOMPARE(plan.Approach, QStringList({"G90 G0 X-25.500", "G0 Z-0.500", "G1 X-20.000 F150"}));
  }

  // The commands go out tagged "#restart" before the chosen line; the lines
  // before it are never sent, and only the chosen line and those after it
  // get answers.
  void runSendsTheCommandsThenTheLines() {
    TSenderRig rig;
    rig.Load("G21 G18 G90\nG0 X0 Z0\nG1 X-1 F100\nG1 Z-2\nG0 X0\n");
    const TRunFromLinePlan plan = PlanRunFromLine(rig.Sender.Lines, 3, 0, nullptr);
    QVERIFY(rig.Sender.RunFromLine(plan));
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: GCODE RUNNING FROM LINE 3"));
    QVERIFY(!rig.CNC.PendingCommands.empty());
    QCOMPARE(rig.CNC.PendingCommands.front().Tag, QString::fromLatin1(TGCodeSender::RestartTag));
    QStringList written;
    // At most 50 answers keep the loop from running forever should the queue never empty.
    for (int answers = 0; !rig.CNC.PendingCommands.empty() && answers < 50; ++answers) {
      written += rig.Port.TakeLines();
      rig.Ok();
    }
    written += rig.Port.TakeLines();
    // The program lines go out cleaned, spaces removed, after every plan command.
    QCOMPARE(written, plan.Commands() << "G1Z-2"
                                      << "G0X0");
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QCOMPARE(rig.Responses(), QStringList({"", "", "", "ok", "ok"}));
  }

  // A tool other than the one in force: the tool change prompt comes first,
  // and the machine's modes follow it.
  void anotherToolIsChangedFirst() {
    TSenderRig rig;
    rig.Sender.Tools = {MakeTool("T1")};
    rig.Load("G0 X0 Z0\nT1\nM3 S500\nG0 X1\nG0 X2\n");
    QStringList prompts;
    rig.Sender.OnToolChangeRequest = [&](const QString& line) {
      prompts << line;
      // The handler applies the tool's offset and returns true to go on; the offset command is the
      // first line written after the prompt.
      rig.Sender.ApplyToolOffset(rig.Sender.Tools[0]);
      return true;
    };
    const TRunFromLinePlan plan = PlanRunFromLine(rig.Sender.Lines, 4, 0, nullptr);
    QCOMPARE(plan.ToolLine, QStringLiteral("T1"));
    QVERIFY(rig.Sender.RunFromLine(plan));
    // Before the prompt the sender waits for a G4 P0 to be answered and for an Idle report.
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G4 P0"}));  // the machine comes to rest
    rig.Ok();
    rig.Report("Idle");
    QCOMPARE(prompts, QStringList({"T1"}));
    const QStringList written = rig.Port.TakeLines();
    QVERIFY2(written.size() >= 3, qPrintable(written.join(u'|')));
    QCOMPARE(written[0], QStringLiteral("?G92 X0.000 Y0.000 Z0.000"));
    QCOMPARE(written[1], QStringLiteral("T1"));
    QCOMPARE(written[2], QStringLiteral("G21 G17 G54"));
  }

  void refusedUnlessIdleAndStill_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("alarm") << "Alarm" << false << 1
                           << "GSENDER: YOU CAN RUN GCODE ONLY IN IDLE MODE";
    QTest::newRow("holding") << "Hold:0" << false << 1
                             << "GSENDER: YOU CAN RUN GCODE ONLY IN IDLE MODE";
    QTest::newRow("a program runs")
        << "Idle" << true << 1 << "GSENDER: THE PROGRAM IS ALREADY RUNNING";
    // Thirty program lines are numbered 0 to 29, so 30 lies outside the program.
    QTest::newRow("no such line")
        << "Idle" << false << 30
        << "GSENDER: LINE 30 IS NOT A LINE OF THE PROGRAM, RUN NOT STARTED";
  }
  void refusedUnlessIdleAndStill() {
    QFETCH(QString, state);
    QFETCH(bool, running);
    QFETCH(int, line);
    QFETCH(QString, message);
    TSenderRig rig;
    QByteArray program;
    for (int i = 0; i < 30; ++i) program += "G0 X" + QByteArray::number(i) + " Z0\n";
    rig.Load(program);
    if (running) {
      rig.Sender.RunProgram();
      // Clearing the written lines after RunProgram leaves only what the refused call might write.
      rig.Port.Written.clear();
    }
    rig.Report(state.toLatin1().constData());
    const qsizetype current = rig.Sender.CurrentLine;
    const TGCodeSenderStatus status = rig.Sender.Status;
    // A refusal writes nothing to the port and leaves both the current line and the status as they
    // were.
    QVERIFY(!rig.Sender.RunFromLine(PlanRunFromLine(rig.Sender.Lines, line, 0, nullptr)));
    QCOMPARE(rig.Sender.LastMessage(), message);
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.CurrentLine, current);
    QCOMPARE(rig.Sender.Status, status);
  }
};

QTEST_GUILESS_MAIN(TestRunFromLine)
#include "tst_runfromline.moc"

// The streaming engine under the real link on a memory port: exact bytes and
// order of what is written, answers, statuses and messages.
#include <QtTest>

#include "senderrig.h"

Q_DECLARE_METATYPE(TGCodeSenderStatus)
Q_DECLARE_METATYPE(TToolChangeState)

namespace {

// Lines whose cleaned text has 22 characters: four fit the budget.
QByteArray LongLines(int count) {
  QByteArray program;
  for (int i = 0; i < count; ++i)
    program += QByteArray("G1 X10.") + QByteArray::number(100 + i) + " Z-5.000 F200.0\n";
  return program;
}

}  // namespace

class TestStreaming : public QObject {
  Q_OBJECT

 private slots:
  void threeShortLinesGoOutInOnePass() {
    TSenderRig rig;
    rig.Load("G0 X1\nG1 Z-1 F100 ; feed in\nG0 X0\n");
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.Written, QByteArray("G0X1\nG1Z-1F100\nG0X0\n"));
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: GCODE FINISHED"));
    QCOMPARE(rig.Sender.Messages.At(rig.Sender.Messages.Count() - 2),
             QStringLiteral("GSENDER: GCODE RUNNING"));
    QCOMPARE(rig.Responses(), QStringList({"", "", ""}));
    rig.Ok(3);
    QCOMPARE(rig.Responses(), QStringList({"ok", "ok", "ok"}));
    QCOMPARE(rig.Sender.Log.Last(), QStringLiteral("ok (2)"));
    QCOMPARE(rig.StatusChanges, QStringList({"gcsRun", "gcsFinish"}));
  }

  void budgetPacesTheStreamAndEveryOkCarriesItOn() {
    TSenderRig rig;
    rig.Load(LongLines(20));
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.TakeLines().size(),
             4);  // 4 x (22 + 1 + 3) leave 22 characters: no fifth line
    QCOMPARE(rig.Sender.CurrentLine, 4);
    rig.Ok();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G1X10.104Z-5.000F200.0"}));
    rig.Ok(19);
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QCOMPARE(rig.Sender.Lines.back().Response(), QStringLiteral("ok"));
    QVERIFY(rig.CNC.PendingCommands.empty());
  }

  // An error stops the run on the machine too: "!" at once; every line
  // still in the controller keeps its entry and gets its own answer; the
  // controller is reset only once the hold is complete (the position is
  // kept), and the queue is emptied at that reset's greeting. The error's
  // message stays the newest, and the next command gets its own answer.
  void errorHoldsTheMachineThenResetsIt() {
    TSenderRig rig;
    rig.Load(LongLines(20));
    rig.Sender.RunProgram();
    rig.Ok(5);
    const qsizetype sent = rig.Sender.CurrentLine;
    QCOMPARE(sent, 9);
    rig.Port.Written.clear();
    rig.Port.Receive("error:20\r\n");
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.Lines[5].Response(), QStringLiteral("error:20"));
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line 5 - error:20 (Unsupported command)"));
    QCOMPARE(rig.Port.Written, QByteArray("!"));
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(3));  // lines 6, 7 and 8
    QVERIFY(rig.Sender.StoppingMachine());

    rig.Ok(2);  // the controller takes lines 6 and 7 while slowing down
    QCOMPARE(rig.Responses().mid(6, 3), QStringList({"ok", "ok", ""}));
    rig.Report("Hold:1");
    QCOMPARE(rig.Port.Written, QByteArray("!"));  // a reset now would lose the position
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("!\x18"));
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(1));
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(rig.CNC.PendingCommands.empty());
    QVERIFY(!rig.Sender.StoppingMachine());
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line 5 - error:20 (Unsupported command)"));
    QCOMPARE(rig.Sender.CurrentLine, sent);
    QVERIFY(!rig.StatusChanges.contains("gcsHold"));  // no hold notice for this hold

    rig.Report("Idle");
    rig.Sender.SpindleCW();
    rig.Port.Receive("error:9\r\n");
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line #spindlecw - error:9 (<?9?>)"));
  }

  // Answers still due for a run stopped by an error record their lines but
  // add no message: the first failure stays the newest message.
  void laterFailuresOfAStoppedRunStayQuiet() {
    TSenderRig rig;
    rig.Load(LongLines(8));
    rig.Sender.RunProgram();
    rig.Port.Receive("error:20\r\nerror:20\r\nok\r\n");
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line 0 - error:20 (Unsupported command)"));
    QCOMPARE(rig.Responses().mid(0, 3), QStringList({"error:20", "error:20", "ok"}));
    QVERIFY(rig.Sender.Log.Lines().contains("Line 1 - error:20 (Unsupported command)"));
  }

  void alarmAnswerStopsTheRun() {
    TSenderRig rig;
    rig.Load(LongLines(3));
    rig.Sender.RunProgram();
    rig.Port.Written.clear();
    rig.Port.Receive("ALARM:1\r\n[MSG:Reset to continue]\r\n");
    QCOMPARE(rig.Sender.Messages.At(rig.Sender.Messages.Count() - 2),
             QStringLiteral("Line 0 - ALARM:1 (Hard limit)"));
    QCOMPARE(rig.Sender.Messages.Last(), QStringLiteral("MESSAGE: Reset to continue"));
    // The alarm stays the message shown.
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line 0 - ALARM:1 (Hard limit)"));
    // The alarm puts the state word at Alarm, then the controller waits for
    // the reset.
    QCOMPARE(rig.StatusChanges.mid(1),
             QStringList({"gcsFinish", "gcsStop", "gcsAlarm", "gcsReset"}));
    // The alarm stopped the machine and answers no line: the entries stay
    // for their answers, or until a reset drops them.
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(3));
    QVERIFY(rig.Port.Written.isEmpty());
  }

  void onePlaySendsOneLineAndItsOkMakesIdle() {
    TSenderRig rig;
    rig.Load("G0 X1\nG0 X2\n\nG0 X3\nG0 X4\n");
    rig.Sender.SingleStep = true;
    rig.Sender.CurrentLine = 3;
    rig.Sender.RunFromCurrentLine();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G0X3"}));
    QCOMPARE(rig.Sender.Status, gcsRun);
    rig.Ok();
    QCOMPARE(rig.Sender.Status, gcsIdle);
    QCOMPARE(rig.Sender.CurrentLine, 4);
    QCOMPARE(rig.Sender.Lines[3].Response(), QStringLiteral("ok"));
    QVERIFY(rig.Port.Written.isEmpty());

    // An empty line: nothing is sent, the line is passed, and the sender
    // stays as it was.
    rig.Sender.CurrentLine = 2;
    rig.Sender.RunFromCurrentLine();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.CurrentLine, 3);
    QCOMPARE(rig.Sender.Status, gcsIdle);
  }

  // "%" lines (the first and last line of most CAM output) count as empty:
  // the controller would answer error:1.
  void commentsOnlyProgramFinishesAtOnce() {
    TSenderRig rig;
    rig.Load("%\r\n(T1 roughing)\r\n; nothing\r\n  \r\n % (end)\r\n");
    QCOMPARE(rig.Sender.LineCount(), 5);
    rig.Sender.RunProgram();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: GCODE FINISHED"));
  }

  // A comment in brackets ends at its ")": the words after it go out.
  void wordsAfterACommentAreSent() {
    TSenderRig rig;
    rig.Load("%\nG0 X5 (c) Z1\nG1 X1 (a;b) Z-1 F100 ; cut\n%\n");
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.Written, QByteArray("G0X5Z1\nG1X1Z-1F100\n"));
    QCOMPARE(rig.Sender.Status, gcsFinish);
  }

  void runIsRefusedUnlessIdleWithAProgram() {
    TSenderRig rig;
    rig.Sender.RunProgram();
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: NO GCODE LOADED"));
    rig.Load("G0 X1\n");
    rig.Sender.CurrentLine = 1;
    rig.Report("Alarm");
    const TGCodeSenderStatus before = rig.Sender.Status;
    rig.Sender.RunProgram();
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: YOU CAN RUN GCODE ONLY IN IDLE MODE"));
    QCOMPARE(rig.Sender.Status, before);
    QCOMPARE(rig.Sender.CurrentLine, 1);
    QVERIFY(rig.Port.Written.isEmpty());
  }

  // The tool change waits for the machine at rest: every line before the
  // tool line answered, then "G4 P0" (answered when the planner is empty),
  // then a status report taken after that answer showing Idle. The G92 line
  // comes from that report's position, never from an older one; the resume
  // "~" waits for the controller to report the prompt's hold complete.
  //
  // A tool line goes out without its M6 word: the panel has carried out the
  // change, and the stock firmware answers M6 with error:20. The prompt
  // gets the line without it too (T2 M6 is tool 2, not 26).
  void toolChangeWaitsForTheMachineAtRest_data() {
    QTest::addColumn<QByteArray>("toolLine");
    QTest::newRow("T2") << QByteArray("T2");
    QTest::newRow("T2 M6") << QByteArray("T2 M6");
    QTest::newRow("M06 T2 with a comment") << QByteArray("M06 T2 (roughing)");
  }
  void toolChangeWaitsForTheMachineAtRest() {
    QFETCH(QByteArray, toolLine);
    TSenderRig rig;
    rig.Sender.Tools = {MakeTool("T1", 0, 0, -10), MakeTool("T2", 0, 0, -12.5)};
    rig.Sender.CurrentTool = rig.Sender.Tools[0];
    rig.Load("G0 X10\n" + toolLine + "\nG1 X5\n");
    QStringList prompts;
    qsizetype pendingAtPrompt = -1;
    rig.Sender.OnToolChangeRequest = [&](const QString& line) {
      prompts << line;
      pendingAtPrompt = qsizetype(rig.CNC.PendingCommands.size());
      rig.CNC.SendRealtime('!');
      rig.Sender.ApplyToolOffset(rig.Sender.ToolByNumber(ToolNumber(line)));
      rig.Sender.CycleStart();
      return true;
    };
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G0X10"}));
    rig.Port.Receive("<Run|WPos:7.000,0.000,5.000|FS:500,0>\r\n");
    rig.Ok();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G4 P0"}));
    QCOMPARE(rig.CNC.PendingCommands.front().Tag, QStringLiteral("#toolsync"));
    // A report made while the move still ran prompts nothing.
    rig.Port.Receive("<Run|WPos:9.000,0.000,5.000|FS:500,0>\r\n");
    QVERIFY(prompts.isEmpty());
    rig.Ok();
    QCOMPARE(rig.Port.Written, QByteArray("?"));  // a fresh report, at once
    QVERIFY(prompts.isEmpty());
    rig.Port.Written.clear();
    rig.Port.Receive("<Idle|WPos:20.000,0.000,5.000|FS:0,0>\r\n");
    QCOMPARE(prompts, QStringList({"T2"}));
    QCOMPARE(pendingAtPrompt, 0);
    QCOMPARE(rig.Port.Written, QByteArray("!G92 X20.000 Y0.000 Z2.500\nT2\nG1X5\n"));
    QCOMPARE(rig.CNC.PendingCommands.front().Tag, QStringLiteral("#tooloffsetT2"));
    QVERIFY(rig.Sender.Messages.All().contains(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE")));
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T2"));
    rig.Port.Written.clear();
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("~"));
    QCOMPARE(rig.StatusChanges, QStringList({"gcsRun", "gcsFinish"}));
    rig.Ok(3);
    QCOMPARE(rig.Responses(), QStringList({"ok", "ok", "ok"}));
  }

  void refusedToolChangeStopsOnTheToolLine_data() {
    QTest::addColumn<QByteArray>("state");  // reported after the prompt's stop
    QTest::addColumn<QByteArray>("release");
    QTest::addColumn<QByteArray>("next");  // written after one more report
    QTest::newRow("held") << QByteArray("Hold:0") << QByteArray("~") << QByteArray("?");
    // The door opened while the prompt was open: "~" would start the spindle
    // and coolant again; the machine stands, so it is reset instead.
    QTest::newRow("door closed again")
        << QByteArray("Door:0") << QByteArray("!") << QByteArray("?\x18");
    QTest::newRow("door open") << QByteArray("Door:1") << QByteArray("!") << QByteArray("?\x18");
  }
  void refusedToolChangeStopsOnTheToolLine() {
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, release);
    QFETCH(QByteArray, next);
    TSenderRig rig;
    rig.Load("G0 X10\nM06 T2 (roughing)\nG1 X5\n");
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      rig.CNC.SendRealtime('!');
      rig.Sender.ResumeAndStop();
      return false;
    };
    rig.Sender.RunProgram();
    rig.Ok(2);
    rig.Report("Idle");
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.ToolChangeState(), tcsAbandoned);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
    QCOMPARE(rig.Sender.CurrentLine, 1);
    QVERIFY(rig.CNC.PendingCommands.empty());
    QCOMPARE(rig.Port.Written, QByteArray("G0X10\nG4 P0\n?!"));
    rig.Port.Written.clear();
    rig.Report(state.constData());  // the prompt's hold is released, and shows no notice
    QCOMPARE(rig.Port.Written, release);
    QCOMPARE(rig.Sender.Status, gcsStop);
    rig.Port.Written.clear();
    rig.Sender.PollStatus();
    rig.Report(state.constData());
    QCOMPARE(rig.Port.Written, next);
    QCOMPARE(rig.Sender.Messages.All().contains(QStringLiteral(
                 "GSENDER: THE DOOR WAS OPENED, THE CONTROLLER IS RESET RATHER THAN RESUMED SO "
                 "THAT THE SPINDLE AND COOLANT DO NOT START AGAIN")),
             release == "!");
  }

  void toolLineFirstStillWaitsForRest() {
    TSenderRig rig;
    rig.Load("T1\nG0 X1\n");
    int prompts = 0;
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      ++prompts;
      rig.Sender.CycleStart();
      return true;
    };
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.Written, QByteArray("G4 P0\n"));
    rig.Ok();
    QCOMPARE(prompts, 0);
    rig.Report("Idle");
    QCOMPARE(prompts, 1);
    QCOMPARE(rig.Port.Written, QByteArray("G4 P0\n?T1\nG0X1\n"));
    QCOMPARE(rig.Sender.Status, gcsFinish);
  }

  // The reports of the prompt's own hold come after the answer (the prompt
  // opens while a report is handled, so the rest waits); they raise no hold
  // notice, and "~" goes out on the one that shows the hold complete. Once
  // the controller has left that hold, a new hold is the operator's.
  void holdDuringToolPrompt_data() {
    QTest::addColumn<bool>("onePlay");
    QTest::addColumn<TGCodeSenderStatus>("statusAfter");
    QTest::newRow("run") << false << gcsFinish;
    QTest::newRow("one-line play") << true << gcsIdle;
  }
  void holdDuringToolPrompt() {
    QFETCH(bool, onePlay);
    QFETCH(TGCodeSenderStatus, statusAfter);
    TSenderRig rig;
    rig.Sender.Tools = {MakeTool("T2", 0, 0, -12.5)};
    rig.Load("G0 X10\nT2\nG1 X5\n");
    QString seenState;
    TGCodeSenderStatus statusInPrompt = gcsIdle;
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      rig.CNC.SendRealtime('!');
      rig.Report("Hold:0");
      rig.Sender.PollStatus();  // the status poll goes on while the prompt is open
      seenState = rig.CNC.State;
      statusInPrompt = rig.Sender.Status;
      rig.Sender.ApplyToolOffset(rig.Sender.Tools[0]);
      rig.Sender.CycleStart();
      return true;
    };
    if (onePlay) {
      rig.Sender.SingleStep = true;
      rig.Sender.CurrentLine = 1;
      rig.Sender.RunFromCurrentLine();
    } else {
      rig.Sender.RunProgram();
      rig.Ok();
    }
    rig.Ok();  // G4 P0
    rig.Report("Idle");
    QCOMPARE(seenState, QStringLiteral("Idle"));
    QCOMPARE(statusInPrompt, gcsRun);
    QCOMPARE(rig.Sender.Status, statusAfter);
    QCOMPARE(rig.CNC.State, QStringLiteral("Hold:0"));
    QVERIFY(rig.Port.Written.endsWith("~"));
    if (onePlay) {
      // The tool line itself is not sent by a one-line play; it counts as
      // done.
      QVERIFY(!rig.Port.Written.contains("T2\n"));
      QVERIFY(!rig.Sender.Messages.All().contains(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE")));
      QCOMPARE(rig.Sender.CurrentLine, 2);
    } else {
      QVERIFY(rig.Port.Written.endsWith("T2\nG1X5\n~"));
    }
    rig.Report("Run");
    rig.Report("Hold:1");
    QCOMPARE(rig.Sender.Status, gcsHold);
  }

  void resumeAfterHoldGoesOnWhenEverythingWasAcknowledged() {
    TSenderRig rig;
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Sender.FeedHold();
    QCOMPARE(rig.Sender.Status, gcsHold);
    rig.Report("Hold:0");
    rig.Port.Written.clear();
    rig.Ok(4);  // the controller answers while holding: no new lines
    QVERIFY(rig.Port.Written.isEmpty());
    rig.Sender.CycleStart();
    QCOMPARE(rig.Port.TakeLines(),
             QStringList({"~G1X10.104Z-5.000F200.0", "G1X10.105Z-5.000F200.0",
                          "G1X10.106Z-5.000F200.0", "G1X10.107Z-5.000F200.0"}));
    QCOMPARE(rig.Sender.Status, gcsRun);
  }

  // Continuing from a hold that no program run caused (a jog held with the
  // stop button) must not start the loaded program.
  void resumeWithoutARunStreamsNothing() {
    TSenderRig rig;
    rig.Load("G0 X1\n");
    rig.Sender.Jog(QStringLiteral("X1.00"), 100);
    rig.Sender.FeedHold();
    rig.Report("Hold:0");
    rig.Sender.CycleStart();
    rig.Ok();
    QCOMPARE(rig.Port.Written, QByteArray("$J=G91 G21 X1.00 F100.000\n!~"));
    QCOMPARE(rig.Sender.Status, gcsIdle);
  }

  // The controller's line buffer holds 79 characters (without spaces and
  // comments); longer lines are named at load, and a run stops before
  // sending one. A line the link could never take (more than 125 bytes)
  // stops it too.
  void overlongLinesAreNamedAndStopTheRun_data() {
    QTest::addColumn<QByteArray>("longLine");
    QTest::addColumn<QString>("loadMessage");
    QTest::addColumn<QString>("runMessage");
    const QString charactersIn = QStringLiteral(
        "LONGER THAN THE CONTROLLER TAKES (AT MOST 79 CHARACTERS WITHOUT SPACES AND "
        "COMMENTS); A RUN STOPS THERE: ");
    QTest::newRow("80 characters")
        << QByteArray("G1 X" + QByteArray(77, '1') + " (80 without spaces and comments)")
        << "GSENDER: 2 LINES ARE " + charactersIn + "LINE 1 (80 CHARACTERS), LINE 3 (80 CHARACTERS)"
        << QStringLiteral(
               "GSENDER: LINE 1 IS TOO LONG FOR THE CONTROLLER (80 CHARACTERS WITHOUT "
               "SPACES AND COMMENTS, AT MOST 79), RUN STOPPED");
    QTest::newRow("M6 left out of a tool line does not count")
        << QByteArray("T2 M6 G1 X" + QByteArray(74, '1'))
        << "GSENDER: 1 LINE IS " + charactersIn + "LINE 3 (80 CHARACTERS)"
        << QStringLiteral(
               "GSENDER: LINE 3 IS TOO LONG FOR THE CONTROLLER (80 CHARACTERS WITHOUT "
               "SPACES AND COMMENTS, AT MOST 79), RUN STOPPED");
    QTest::newRow("more than the link takes")
        << QByteArray("G1X1" + QByteArray(120, '\t') + "Z1")
        << "GSENDER: 2 LINES ARE " + charactersIn +
               "LINE 1 (126 CHARACTERS), LINE 3 (80 CHARACTERS)"
        << QStringLiteral(
               "GSENDER: LINE 1 IS TOO LONG FOR THE CONTROLLER (126 CHARACTERS WITHOUT "
               "SPACES AND COMMENTS, AT MOST 125), RUN STOPPED");
  }
  void overlongLinesAreNamedAndStopTheRun() {
    QFETCH(QByteArray, longLine);
    QFETCH(QString, loadMessage);
    QFETCH(QString, runMessage);
    TSenderRig rig;
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      rig.Sender.CycleStart();
      return true;
    };
    // Line 2 has 79 characters; line 3 has 80.
    rig.Load("G0 X1\n" + longLine + "\nG1 X" + QByteArray(76, '2') + " ; 79\nG1 X" +
             QByteArray(77, '3') + "\nG0 X2\n");
    QCOMPARE(rig.Sender.LastMessage(), loadMessage);
    rig.Sender.RunProgram();
    if (longLine.startsWith("T2")) {  // the tool line waits for the machine at rest
      rig.Ok(2);
      rig.Report("Idle");
      rig.Ok(2);
    }
    QVERIFY(!rig.Port.Written.contains("33333"));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(), runMessage);
    QCOMPARE(rig.Sender.CurrentLine, longLine.startsWith("T2") ? 3 : 1);
    rig.Ok();
    QCOMPARE(rig.Sender.Lines[0].Response(), QStringLiteral("ok"));
  }

  // A reset the panel did not ask for (a reset button on the machine): the
  // controller answers the line it aborts with "ok" before greeting, which
  // lets more lines go out into the freshly reset controller. The message
  // names the lines sent after the last answered one, and the machine is
  // stopped again.
  void greetingDuringRunNamesTheLinesSentAfterTheLastAnswer() {
    TSenderRig rig;
    rig.Sender.CurrentTool = MakeTool("T1", 1, 0, 1);
    rig.Load(LongLines(20));
    rig.Sender.RunProgram();
    rig.Ok(2);
    rig.Port.Written.clear();
    // The "ok" and the greeting come in one read: no line goes out between.
    rig.Port.Receive("ok\r\n\r\nGrbl 1.1h ['$' for help]\r\n");
    QCOMPARE(rig.Port.TakeLines(), QStringList({"!"}));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: CONTROLLER WAS RESET, RUN STOPPED: LINES 3 TO 5 WERE SENT "
                            "AFTER LINE 2, THE LAST ONE ANSWERED, AND MAY HAVE RUN; THE MACHINE IS "
                            "HELD AND THE CONTROLLER RESET AGAIN"));
    QVERIFY(rig.CNC.PendingCommands.empty());
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);  // the reset dropped the G92 offset
    QCOMPARE(rig.Sender.LineCount(), 20);
    rig.Ok();  // line 5, run by the reset controller: no entry is left for it
    QCOMPARE(rig.Sender.Lines[5].Response(), QString());
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("\x18"));
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(!rig.Sender.StoppingMachine());
    QCOMPARE(rig.Sender.Messages.Last(), rig.Sender.LastMessage());  // no second message

    // No program line was sent after the last answer (the run waits for the
    // machine at rest before a tool change): it stops at the tool line.
    TSenderRig quiet;
    quiet.Load("G0 X1\nT1\nG0 X2\n");
    quiet.Sender.RunProgram();
    quiet.Ok();
    quiet.Port.Written.clear();
    quiet.Port.Receive("ok\r\n\r\nGrbl 1.1h ['$' for help]\r\n");
    QCOMPARE(quiet.Sender.LastMessage(),
             QStringLiteral("GSENDER: CONTROLLER WAS RESET, RUN STOPPED AT LINE 1"));
    QCOMPARE(quiet.Port.Written, QByteArray("?"));  // the report after the tool line's "G4 P0"
  }

  void lostConnectionStopsTheRunAndKeepsEverything() {
    TSenderRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, 1)};
    rig.Load(LongLines(20));
    rig.Sender.RunProgram();
    rig.Ok(3);
    const qsizetype current = rig.Sender.CurrentLine;
    rig.Port.Lose(QStringLiteral("device removed"));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: CONNECTION TO THE CONTROLLER LOST, RUN STOPPED: LINES 3 TO 6 "
                            "WERE SENT AFTER LINE 2, THE LAST ONE ANSWERED, AND MAY HAVE RUN"));
    QVERIFY(rig.Sender.Messages.All().join(u'\n').contains(QStringLiteral("device removed")));
    QCOMPARE(rig.Sender.CurrentLine, current);
    QCOMPARE(rig.Sender.LineCount(), 20);
    QCOMPARE(rig.Sender.Lines[2].Response(), QStringLiteral("ok"));
    QCOMPARE(rig.Sender.Tools.size(), size_t(1));
    rig.Sender.CycleStart();  // nothing streams into a closed port
    QCOMPARE(rig.Sender.CurrentLine, current);
  }

  void loadingDuringARunIsRefusedAndLateAnswersStayWithTheirProgram() {
    TSenderRig rig;
    rig.Load(LongLines(6));
    rig.Sender.RunProgram();
    const QString first = rig.Sender.FileName;
    const QString other = rig.Dir.filePath(QStringLiteral("other.nc"));
    TSenderRig::WriteFile(other, "G0 X9\nG0 X8\nG0 X7\n");
    QVERIFY(!rig.Sender.LoadProgram(other));
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: STOP THE RUNNING PROGRAM BEFORE LOADING ANOTHER"));
    QCOMPARE(rig.Sender.FileName, first);
    rig.Ok(2);  // lines 4 and 5 are sent, the run is finished, 4 lines pending
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QVERIFY(rig.Sender.LoadProgram(other));
    rig.Ok(4);
    QCOMPARE(rig.Responses(), QStringList({"", "", ""}));
  }

  void statusReportsAndPollsReachTheLogOnlyWithShowState() {
    TSenderRig rig;
    rig.Sender.Log.Clear();
    rig.Sender.PollStatus();
    rig.Report("Idle");
    rig.Sender.SpindleCW();
    rig.Ok();
    QCOMPARE(rig.Sender.Log.Lines(), QStringList({"M3", "ok (#spindlecw)"}));
    rig.Sender.ShowState = true;
    rig.Sender.PollStatus();
    rig.Report("Idle");
    QCOMPARE(rig.Sender.Log.Lines().mid(2),
             QStringList({"?", "<Idle|MPos:0.000,0.000,0.000|FS:0,0>"}));
    QStringList updates;
    rig.Sender.OnStatusUpdate = [&](const QString& report) { updates << report; };
    rig.Report("Run");
    QCOMPARE(updates, QStringList({"Run|MPos:0.000,0.000,0.000|FS:0,0"}));
  }

  // A second touch on Run comes before the next status report, while the
  // state word still says "Idle": it must not send the program again.
  void runIsRefusedWhileARunIsUnderWay_data() {
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<QString>("message");
    QTest::newRow("second touch at once")
        << QByteArray() << "GSENDER: THE PROGRAM IS ALREADY RUNNING";
    QTest::newRow("finished, lines still pending")
        << QByteArray("ok\r\nok\r\n")
        << "GSENDER: THE CONTROLLER HAS NOT ANSWERED EVERY COMMAND YET, RUN NOT STARTED";
  }
  void runIsRefusedWhileARunIsUnderWay() {
    QFETCH(QByteArray, between);
    QFETCH(QString, message);
    TSenderRig rig;
    rig.Load(LongLines(6));
    rig.Sender.RunProgram();
    rig.Port.Receive(between);
    const QByteArray written = rig.Port.Written;
    const qsizetype current = rig.Sender.CurrentLine;
    rig.Sender.RunProgram();
    QCOMPARE(rig.Sender.LastMessage(), message);
    QCOMPARE(rig.Port.Written, written);
    QCOMPARE(rig.Sender.CurrentLine, current);
  }

  // "~" is ignored while the controller still decelerates (Hold:1): it goes
  // out when a report shows the hold complete. Should the hold still be
  // reported a while after, "~" goes once more, then the hold is shown.
  void resumeWaitsForTheCompletedHold() {
    TSenderRig rig;
    qint64 now = 0;
    rig.Sender.Clock = [&now] { return now; };
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Report("Run");
    rig.Sender.FeedHold();
    rig.Sender.CycleStart();  // the operator touches Continue at once
    QCOMPARE(rig.Sender.Status, gcsRun);
    rig.Port.Written.clear();
    rig.Report("Hold:1");
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Status, gcsRun);  // expected: no second hold notice
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("~"));
    // Reports made before the "~" took effect.
    rig.Report("Hold:0");
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("~"));
    now += TMachineStop::ResumeCheckMs;
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("~~"));
    rig.Report("Hold:0");
    now += TMachineStop::ResumeCheckMs;
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("~~"));
    QTRY_COMPARE(rig.Sender.Status, gcsHold);  // never hidden for good
  }

  void resumeThatTakesEndsTheWait() {
    TSenderRig rig;
    qint64 now = 0;
    rig.Sender.Clock = [&now] { return now; };
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Sender.FeedHold();
    rig.Report("Hold:0");
    rig.Port.Written.clear();
    rig.Sender.CycleStart();
    QVERIFY(rig.Port.Written.startsWith("~"));
    rig.Report("Run");
    now += 10 * TMachineStop::ResumeCheckMs;
    rig.Report("Hold:1");  // a new hold, the operator's
    QCOMPARE(rig.Sender.Status, gcsHold);
  }

  // A run that has handed over every line and is held (its M0, or the stop
  // button) goes back to finished when continued, not to a run that never
  // ends.
  void finishedRunHeldAndContinuedIsFinished() {
    TSenderRig rig;
    rig.Load("G0 X1\nM0\nG0 X2\n");
    rig.Sender.RunProgram();
    QCOMPARE(rig.Sender.Status, gcsFinish);
    rig.Ok();
    rig.Report("Hold:0");  // M0 holds
    QCOMPARE(rig.Sender.Status, gcsHold);
    rig.Sender.CycleStart();
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QVERIFY(rig.Port.Written.endsWith("~"));
  }

  // The hold notice's Stop: the reset waits for the completed hold, since a
  // reset while decelerating loses the position; the entries wait for the
  // reset's greeting.
  // The hold notice's Stop: the run stops, saying so and where; the
  // controller is reset only in a completed hold.
  void stopAfterHoldResetsOnlyInACompletedHold() {
    TSenderRig rig;
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Ok(2);
    rig.Report("Run");
    rig.Sender.FeedHold();
    rig.Report("Hold:1");
    rig.Port.Written.clear();
    rig.Sender.StopAfterHold();
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: RUN STOPPED BY THE OPERATOR AT "
                                                      "LINE 1 (THE LAST ONE THE CONTROLLER TOOK)"));
    QVERIFY(!rig.Port.Written.contains('\x18'));
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(4));
    rig.Ok();
    rig.Report("Hold:0");
    QVERIFY(rig.Port.Written.endsWith("\x18"));
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(3));
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(rig.CNC.PendingCommands.empty());
    QVERIFY(!rig.StatusChanges.mid(2).contains("gcsHold"));
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: RUN STOPPED BY THE OPERATOR AT "
                                                      "LINE 1 (THE LAST ONE THE CONTROLLER TOOK)"));

    // Stopped before the controller took any line.
    TSenderRig early;
    early.Load(LongLines(10));
    early.Sender.RunProgram();
    early.Sender.FeedHold();
    early.Sender.StopAfterHold();
    QCOMPARE(early.Sender.LastMessage(),
             QStringLiteral("GSENDER: RUN STOPPED BY THE OPERATOR AT LINE 0"));
  }

  // The message that stopped a run stays the one shown while the
  // controller's own messages follow it ("Pgm End", "'$H'|'$X' to unlock");
  // they go to Messages and the log. What the operator starts next shows
  // its own messages again.
  void messageThatStoppedTheRunStaysShown() {
    TSenderRig rig;
    rig.Load(LongLines(8));
    rig.Sender.RunProgram();
    rig.Port.Receive("error:20\r\n[MSG:Pgm End]\r\n");
    const QString error = QStringLiteral("Line 0 - error:20 (Unsupported command)");
    QCOMPARE(rig.Sender.LastMessage(), error);
    rig.Report("Hold:0");
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n");
    QCOMPARE(rig.Sender.LastMessage(), error);
    QCOMPARE(rig.Sender.Messages.Last(), QStringLiteral("MESSAGE: '$H'|'$X' to unlock"));
    QVERIFY(rig.Sender.Messages.All().contains(QStringLiteral("MESSAGE: Pgm End")));
    QVERIFY(rig.Sender.Log.Lines().contains(QStringLiteral("[MSG:Pgm End]")));

    rig.Report("Alarm");
    rig.Sender.KillAlarm();
    rig.Port.Receive("[MSG:Caution: Unlocked]\r\nok\r\n");
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("MESSAGE: Caution: Unlocked"));
  }

  // A write the port refuses: the line never reached the controller, so it
  // has no entry, and the run stops saying so. A write cut short: the part
  // that went out is dropped by holding the machine and resetting it.
  void writeFaultsStopTheRun() {
    TSenderRig rig;
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Port.FailWrites = true;
    rig.Ok();
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: WRITING TO THE CONTROLLER FAILED, RUN STOPPED AT LINE 4"));
    QCOMPARE(rig.CNC.PendingCommands.size(), size_t(3));
    rig.Ok(3);
    QCOMPARE(rig.Sender.Status, gcsStop);  // never "finished" with a line missing
    QVERIFY(rig.CNC.PendingCommands.empty());

    TSenderRig cut;
    cut.Load(LongLines(10));
    cut.Sender.RunProgram();
    cut.Port.Written.clear();
    cut.Port.TakeAtMost = 5;
    cut.Ok();
    QCOMPARE(cut.Port.Written, QByteArray("G1X10!"));
    QCOMPARE(cut.Sender.Status, gcsStop);
    cut.Sender.SpindleStop();  // nothing joins the cut line
    cut.Report("Hold:0");
    QCOMPARE(cut.Port.Written, QByteArray("G1X10!\x18"));
    cut.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    cut.Sender.SpindleStop();
    QCOMPARE(cut.Port.Written, QByteArray("G1X10!\x18M5\n"));
  }

  // The tool becomes current only when its G92 line was queued; none comes
  // between the lines of a program.
  void toolWhoseOffsetLineIsRefusedIsNotMadeCurrent() {
    TSenderRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, 1)};
    rig.Load(LongLines(10));
    rig.Sender.RunProgram();
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: TOOL T1 NOT SET: A PROGRAM IS RUNNING; ITS TOOL LINES CHANGE "
                            "TOOLS"));
    rig.Port.Lose(QStringLiteral("gone"));
    QVERIFY(!rig.Sender.ApplyToolOffset(rig.Sender.Tools[0]));
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
    QVERIFY(rig.CNC.PendingCommands.empty());
  }

  void userCommandsThatCannotGoAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("line feed") << "G0 X1\nG0 X2"
                               << "GSENDER: COMMAND NOT SENT, IT HOLDS A LINE BREAK";
    QTest::newRow("carriage return") << "$X\r"
                                     << "GSENDER: COMMAND NOT SENT, IT HOLDS A LINE BREAK";
    QTest::newRow("beyond Latin-1")
        << QString::fromUtf8("$I=Токарный")
        << QString::fromUtf8(
               "GSENDER: COMMAND NOT SENT, THE CHARACTER 'Т' (U+0422) CANNOT GO TO "
               "THE CONTROLLER");
    QTest::newRow("real-time byte")
        << QString::fromLatin1(
               "G1 X\x96"
               "5")
        << "GSENDER: COMMAND NOT SENT, THE CHARACTER '\u0096' (U+0096) CANNOT GO TO THE CONTROLLER";
  }
  void userCommandsThatCannotGoAsTyped() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    TSenderRig rig;
    rig.Sender.SendUserCommand(text);
    QCOMPARE(rig.Sender.LastMessage(), message);
    QVERIFY(rig.Port.Written.isEmpty());
    QVERIFY(rig.CNC.PendingCommands.empty());
    rig.Sender.SendUserCommand(QStringLiteral("$G"));
    QCOMPARE(rig.Port.Written, QByteArray("$G\n"));
  }

  // A byte the controller acts on by itself (0x80 and above, "?", "!", "~",
  // 0x18, NUL) never goes out: the load names the lines, and a run that
  // reaches one stops there. In a comment such bytes are harmless.
  void linesWithControllerBytesAreNeverSent() {
    TSenderRig rig;
    rig.Load(
        "G0 X1\nG1 X\xe2\x80\x93"
        "5 Z-1\nG0 X2 (ok?)\nG1 X1!\n");
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: 2 LINES HOLD CHARACTERS THE CONTROLLER WOULD TAKE AS "
                            "COMMANDS OF ITS OWN; A RUN STOPS THERE: LINE 1 (BYTE 0xE2 AT COLUMN "
                            "5), LINE 3 (BYTE 0x21 AT COLUMN 6)"));
    rig.Sender.RunProgram();
    // What went before may still move: the machine is held (and reset).
    QCOMPARE(rig.Port.Written, QByteArray("G0X1\n!"));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: LINE 1 HOLDS BYTE 0xE2, WHICH THE CONTROLLER WOULD TAKE AS "
                            "A COMMAND OF ITS OWN, RUN STOPPED"));
    QCOMPARE(rig.Sender.CurrentLine, 1);

    rig.Ok();
    rig.Load(QByteArray("G0 X1\nG0\0X2\n", 12));
    QVERIFY(rig.Sender.LastMessage().contains(QStringLiteral("LINE 1 (BYTE 0x00 AT COLUMN 3)")));
  }

  // A lost connection while the prompt is open: the change is abandoned
  // whatever the answer; no tool is made current, nothing stays pending.
  void lostConnectionDuringToolPromptAbandonsTheChange() {
    TSenderRig rig;
    rig.Sender.Tools = {MakeTool("T2", 0, 0, -12.5)};
    rig.Load("G0 X10\nT2\nG1 X5\n");
    bool applied = true;
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      rig.Port.Lose(QStringLiteral("device removed"));
      applied = rig.Sender.ApplyToolOffset(rig.Sender.Tools[0]);
      rig.Sender.CycleStart();
      return true;
    };
    rig.Sender.RunProgram();
    rig.Ok(2);
    rig.Report("Idle");
    QVERIFY(!applied);
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.ToolChangeState(), tcsAbandoned);
    QVERIFY(rig.CNC.PendingCommands.empty());
    QCOMPARE(rig.Sender.CurrentLine, 1);
  }

  void controllerStatesDriveHoldAndAlarm_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<TToolChangeState>("toolState");
    QTest::addColumn<TGCodeSenderStatus>("expected");
    QTest::newRow("Hold:0") << QByteArray("Hold:0") << tcsNone << gcsHold;
    QTest::newRow("Hold:1 while waiting for a tool")
        << QByteArray("Hold:1") << tcsWaiting << gcsHold;
    QTest::newRow("hold while prompting") << QByteArray("Hold:0") << tcsPrompting << gcsRun;
    QTest::newRow("Alarm") << QByteArray("Alarm") << tcsPrompting << gcsAlarm;
    QTest::newRow("Door:1, open") << QByteArray("Door:1") << tcsNone << gcsRun;
    QTest::newRow("Door:0, closed, ready") << QByteArray("Door:0") << tcsNone << gcsHold;
    QTest::newRow("Door:3, resuming") << QByteArray("Door:3") << tcsNone << gcsRun;
  }
  void controllerStatesDriveHoldAndAlarm() {
    QFETCH(QByteArray, state);
    QFETCH(TToolChangeState, toolState);
    QFETCH(TGCodeSenderStatus, expected);
    TSenderRig rig;
    rig.Sender.SetStatus(gcsRun);
    rig.Sender.ToolChange.SetState(toolState);
    rig.Report(state.constData());
    QCOMPARE(rig.Sender.Status, expected);
  }
};

QTEST_GUILESS_MAIN(TestStreaming)
#include "tst_streaming.moc"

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

TCNCToolPtr MakeTool(const QString& id, double x, double y, double z) {
  auto tool = std::make_shared<TCNCTool>();
  tool->ID = id;
  tool->Name = id + QStringLiteral(" name");
  tool->Offset = {x, y, z};
  return tool;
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

  void errorStopsTheRunWithTheCatalogText() {
    TSenderRig rig;
    rig.Load(LongLines(20));
    rig.Sender.RunProgram();
    rig.Ok(5);
    const qsizetype sent = rig.Sender.CurrentLine;
    rig.Port.Receive("error:20\r\n");
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.Lines[5].Response(), QStringLiteral("error:20"));
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line 5 - error:20 (Unsupported command)"));
    QCOMPARE(rig.Sender.Log.Last(), rig.Sender.LastMessage());
    QCOMPARE(rig.Sender.CurrentLine, sent);
    QVERIFY(rig.CNC.PendingCommands.empty());
    rig.Port.Written.clear();
    rig.Ok(3);  // answers to lines the controller had already taken
    QCOMPARE(rig.Sender.Lines[6].Response(), QString());
    QVERIFY(rig.Port.Written.isEmpty());
  }

  void alarmAnswerStopsTheRun() {
    TSenderRig rig;
    rig.Load(LongLines(3));
    rig.Sender.RunProgram();
    rig.Port.Receive("ALARM:1\r\n[MSG:Reset to continue]\r\n");
    QCOMPARE(rig.Sender.Messages.At(rig.Sender.Messages.Count() - 2),
             QStringLiteral("Line 0 - ALARM:1 (Hard limit)"));
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("MESSAGE: Reset to continue"));
    QCOMPARE(rig.StatusChanges.mid(1), QStringList({"gcsFinish", "gcsStop", "gcsReset"}));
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

    // An empty line: nothing is sent, the line is passed, the status waits
    // for the next acknowledgement of any command.
    rig.Sender.CurrentLine = 2;
    rig.Sender.RunFromCurrentLine();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.CurrentLine, 3);
    QCOMPARE(rig.Sender.Status, gcsRun);
    rig.Sender.SpindleStop();
    rig.Ok();
    QCOMPARE(rig.Sender.Status, gcsIdle);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"M5"}));
  }

  void commentsOnlyProgramFinishesAtOnce() {
    TSenderRig rig;
    rig.Load("(T1 roughing)\r\n; nothing\r\n  \r\n%\r\n");
    QCOMPARE(rig.Sender.LineCount(), 4);
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.Written, QByteArray("%\n"));  // '%' is a line like any other
    rig.Load("(T1 roughing)\r\n; nothing\r\n  \r\n");
    rig.Port.Written.clear();
    rig.Ok();
    rig.Sender.RunProgram();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: GCODE FINISHED"));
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

  // The prompt opens only when everything before the tool line is
  // acknowledged; after confirmation the G92 line, the tool line and the
  // rest go out in that order, the status staying gcsRun throughout.
  void confirmedToolChangeSendsOffsetThenToolLine() {
    TSenderRig rig;
    rig.Sender.Tools = {MakeTool("T1", 0, 0, -10), MakeTool("T2", 0, 0, -12.5)};
    rig.Sender.CurrentTool = rig.Sender.Tools[0];
    rig.Port.Receive("<Idle|WPos:20.000,0.000,5.000|FS:0,0>\r\n");
    rig.Port.Written.clear();
    rig.Load("G0 X10\nT2\nG1 X5\n");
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
    QCOMPARE(rig.Port.Written, QByteArray("G0X10\n"));
    QVERIFY(prompts.isEmpty());
    rig.Ok();
    QCOMPARE(prompts, QStringList({"T2"}));
    QCOMPARE(pendingAtPrompt, 0);
    QCOMPARE(rig.Port.Written, QByteArray("G0X10\n!G92 X20.000 Y0.000 Z2.500\n~T2\nG1X5\n"));
    QCOMPARE(rig.CNC.PendingCommands.front().Tag, QStringLiteral("#tooloffsetT2"));
    QVERIFY(rig.Sender.Messages.All().contains(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE")));
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T2"));
    QCOMPARE(rig.StatusChanges, QStringList({"gcsRun", "gcsFinish"}));
    rig.Ok(3);
    QCOMPARE(rig.Responses(), QStringList({"ok", "ok", "ok"}));
  }

  void refusedToolChangeStopsOnTheToolLine() {
    TSenderRig rig;
    rig.Load("G0 X10\nM06 T2 (roughing)\nG1 X5\n");
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      rig.Sender.ResumeAndStop();
      return false;
    };
    rig.Sender.RunProgram();
    rig.Ok();
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.ToolChangeState, tcsAbandoned);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
    QCOMPARE(rig.Sender.CurrentLine, 1);
    QCOMPARE(rig.Port.Written, QByteArray("G0X10\n~"));
    QVERIFY(rig.CNC.PendingCommands.empty());
  }

  void toolLineWithNothingPendingPromptsAtOnce() {
    TSenderRig rig;
    rig.Load("T1\nG0 X1\n");
    int prompts = 0;
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      ++prompts;
      rig.Sender.CycleStart();
      return true;
    };
    rig.Sender.RunProgram();
    QCOMPARE(prompts, 1);
    QCOMPARE(rig.Port.Written, QByteArray("~T1\nG0X1\n"));
    QCOMPARE(rig.Sender.Status, gcsFinish);
  }

  // A hold reported while the prompt is open: held back with the rest of the
  // controller's output when the prompt came from an acknowledgement, and
  // taken at once when it came from a one-line play. Either way it is the
  // prompt's own hold, already resumed by the answer: no hold notice.
  void holdDuringToolPrompt_data() {
    QTest::addColumn<bool>("onePlay");
    QTest::addColumn<QString>("stateDuringPrompt");
    QTest::addColumn<TGCodeSenderStatus>("statusAfter");
    QTest::newRow("run: report waits for the answer") << false << "Idle" << gcsFinish;
    QTest::newRow("one-line play: report taken, no hold") << true << "Hold:0" << gcsRun;
  }
  void holdDuringToolPrompt() {
    QFETCH(bool, onePlay);
    QFETCH(QString, stateDuringPrompt);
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
    QCOMPARE(seenState, stateDuringPrompt);
    QCOMPARE(statusInPrompt, gcsRun);
    QCOMPARE(rig.Sender.Status, statusAfter);
    QCOMPARE(rig.CNC.State, QStringLiteral("Hold:0"));
    if (onePlay) {
      // The tool line itself is not sent by a one-line play, and playing it
      // again prompts again.
      QVERIFY(!rig.Port.Written.contains("T2\n"));
      QVERIFY(!rig.Sender.Messages.All().contains(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE")));
      QCOMPARE(rig.Sender.CurrentLine, 1);
    } else {
      QVERIFY(rig.Port.Written.endsWith("~T2\nG1X5\n"));
    }
    // Once the controller has left that hold, a new hold is the operator's.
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
    rig.Sender.CycleStart();
    rig.Ok();
    QCOMPARE(rig.Port.Written, QByteArray("$J=G91 G21 X1.00 F100.000\n!~"));
  }

  void overlongLineStopsTheRunWithAMessage() {
    TSenderRig rig;
    rig.Load("G0 X1\nG1 X" + QByteArray(124, '1') + "\nG0 X2\n");
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.Written, QByteArray("G0X1\n"));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral(
                 "GSENDER: LINE 1 IS TOO LONG TO SEND (127 CHARACTERS, AT MOST 125), RUN STOPPED"));
    QCOMPARE(rig.Sender.CurrentLine, 1);
    rig.Ok();
    QCOMPARE(rig.Sender.Lines[0].Response(), QStringLiteral("ok"));
  }

  void greetingDuringRunStopsItAtTheFirstUnansweredLine() {
    TSenderRig rig;
    rig.Sender.CurrentTool = MakeTool("T1", 1, 0, 1);
    rig.Load(LongLines(20));
    rig.Sender.RunProgram();
    rig.Ok(2);
    rig.Port.Written.clear();
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: CONTROLLER WAS RESET, RUN STOPPED AT LINE 2"));
    QVERIFY(rig.CNC.PendingCommands.empty());
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);  // the reset dropped the G92 offset
    QCOMPARE(rig.Sender.LineCount(), 20);
    rig.Ok();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Lines[2].Response(), QString());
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
    QVERIFY(rig.Sender.LastMessage().startsWith(
        QStringLiteral("GSENDER: CONNECTION TO THE CONTROLLER LOST, RUN STOPPED AT LINE 3")));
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

  void controllerStatesDriveHoldAndAlarm_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<TToolChangeState>("toolState");
    QTest::addColumn<TGCodeSenderStatus>("expected");
    QTest::newRow("Hold:0") << QByteArray("Hold:0") << tcsNone << gcsHold;
    QTest::newRow("Hold:1 while waiting for a tool")
        << QByteArray("Hold:1") << tcsWaiting << gcsHold;
    QTest::newRow("hold while prompting") << QByteArray("Hold:0") << tcsPrompting << gcsRun;
    QTest::newRow("Alarm") << QByteArray("Alarm") << tcsPrompting << gcsAlarm;
    QTest::newRow("Door:1") << QByteArray("Door:1") << tcsNone << gcsRun;
  }
  void controllerStatesDriveHoldAndAlarm() {
    QFETCH(QByteArray, state);
    QFETCH(TToolChangeState, toolState);
    QFETCH(TGCodeSenderStatus, expected);
    TSenderRig rig;
    rig.Sender.SetStatus(gcsRun);
    rig.Sender.ToolChangeState = toolState;
    rig.Report(state.constData());
    QCOMPARE(rig.Sender.Status, expected);
  }
};

QTEST_GUILESS_MAIN(TestStreaming)
#include "tst_streaming.moc"

// The run state under the real link on a memory port: one-line plays, the
// stop and resume sequences, the controller's silence by design, tool
// offsets at rest, and what one read of the port may hold.
#include <QtTest>

#include "senderrig.h"

Q_DECLARE_METATYPE(TGCodeSenderStatus)

namespace {

// A sender and its link on one manual clock.
struct TClockedRig : TSenderRig {
  qint64 Now = 0;
  TClockedRig() {
    Sender.Clock = [this] { return Now; };
    CNC.Clock = [this] { return Now; };
  }
  void Pass(qint64 ms) { Now += ms; }
  // The status poll, as the timer would tick it, with no answer.
  void PollQuietly(qint64 ms) {
    for (qint64 t = 0; t < ms; t += 200) {
      Pass(200);
      Sender.PollStatus();
    }
  }
};

}  // namespace

class TestRunState : public QObject {
  Q_OBJECT

 private slots:
  // One play of a tool line gives one prompt; after Continue the tool is in
  // force, the line counts as done and nothing else goes out; the next play
  // of the same line prompts again.
  void onePlayOfAToolLinePromptsOnce() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T3", 1, 0, 2)};
    rig.Load("G0 X1\nT3 M6\nG0 X2\n");
    int prompts = 0;
    rig.Sender.OnToolChangeRequest = [&](const QString& line) {
      ++prompts;
      rig.CNC.SendRealtime('!');
      const bool set = rig.Sender.ApplyToolOffset(rig.Sender.ToolByNumber(ToolNumber(line)));
      rig.Sender.CycleStart();
      return set;
    };
    rig.Sender.SingleStep = true;
    rig.Sender.CurrentLine = 1;
    rig.Sender.RunFromCurrentLine();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G4 P0"}));
    rig.Ok();
    rig.Port.Written.clear();
    rig.Report("Idle");
    QCOMPARE(prompts, 1);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"!G92 X1.000 Y0.000 Z2.000"}));
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T3"));
    QCOMPARE(rig.Sender.CurrentLine, 2);
    QCOMPARE(rig.Sender.Status, gcsIdle);
    QVERIFY(!rig.Sender.Messages.All().contains(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE")));
    // The prompt's hold is resumed, and nothing else goes out.
    rig.Report("Hold:0");
    rig.Ok();
    rig.Report("Idle");
    rig.Report("Idle");
    QCOMPARE(rig.Port.Written, QByteArray("~"));
    QCOMPARE(prompts, 1);
    QVERIFY(!rig.Sender.ProgramOnMachine());

    rig.Port.Written.clear();
    rig.Sender.CurrentLine = 1;
    rig.Sender.RunFromCurrentLine();
    rig.Ok();
    rig.Report("Idle");
    QCOMPARE(prompts, 2);
  }

  // A line that sends nothing leaves the sender where it was: Run and the
  // next play are taken at once.
  void onePlayOfALineThatSendsNothing_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("comment") << QByteArray("(roughing)");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("percent") << QByteArray("%");
  }
  void onePlayOfALineThatSendsNothing() {
    QFETCH(QByteArray, line);
    TClockedRig rig;
    rig.Load("G0 X1\n" + line + "\nG0 X2\n");
    rig.Sender.SingleStep = true;
    rig.Sender.CurrentLine = 1;
    rig.Sender.RunFromCurrentLine();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Status, gcsIdle);
    QCOMPARE(rig.Sender.CurrentLine, 2);
    QVERIFY(!rig.Sender.ProgramOnMachine());
    rig.Sender.RunFromCurrentLine();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G0X2"}));
    rig.Ok();
    rig.Sender.RunProgram();
    QCOMPARE(rig.Sender.Status, gcsFinish);
  }

  void playedLineMovingThoughTakenAsRefused_data() {
    QTest::addColumn<QString>("earlier");  // typed and answered before the play
    QTest::addColumn<QString>("typed");    // typed while the line is unanswered
    QTest::addColumn<QString>("after");    // state reported after the error
    QTest::addColumn<bool>("shifted");
    const QString none;
    QTest::newRow("report command's error, moving") << none << "$G"
                                                    << "Run" << true;
    QTest::newRow("report command's error, behind the door") << none << "$G"
                                                             << "Door:0" << false;
    QTest::newRow("line refused, standing") << none << "$G"
                                            << "Idle" << false;
    QTest::newRow("typed move may be the one moving") << none << "G0 X1"
                                                      << "Run" << false;
    QTest::newRow("typed jog may be the one moving") << none << "$J=G91 X1 F100"
                                                     << "Jog" << false;
    QTest::newRow("move answered since the last report") << "G0 X5"
                                                         << "$G"
                                                         << "Run" << false;
  }
  // Answers follow lines by order only: when the played line's "ok" is lost,
  // the error of a command typed after it is taken for the line's. A report
  // after the error that shows the machine moving, with nothing else written
  // that could move it, says the line runs: the machine is held and the
  // controller reset, and the operator is told why.
  void playedLineMovingThoughTakenAsRefused() {
    QFETCH(QString, earlier);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, shifted);
    TClockedRig rig;
    rig.Load("G1 X-1 F200\nG0 X0\n");
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Report("Idle");
    if (!earlier.isEmpty()) {
      rig.Sender.SendUserCommand(earlier);
      rig.Ok();
    }
    rig.Port.Written.clear();
    rig.Sender.SingleStep = true;
    rig.Sender.CurrentLine = 0;
    rig.Sender.RunFromCurrentLine();
    rig.Sender.SendUserCommand(typed);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G1X-1F200", typed}));
    rig.Port.Receive("error:20\r\n");  // the typed command's; the line's "ok" was lost
    QVERIFY(rig.Sender.Messages.All().join(u'\n').contains("error:20"));
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Report(qPrintable(after));
    const QString told = QStringLiteral(
        "GSENDER: THE MACHINE MOVES THOUGH THE PLAYED LINE WAS TAKEN AS REFUSED (AN ANSWER WAS "
        "LOST), THE MACHINE IS HELD AND THE CONTROLLER RESET");
    QCOMPARE(rig.Sender.Messages.All().contains(told), shifted);
    QCOMPARE(rig.Port.Written, QByteArray(shifted ? "?!" : "?"));
    if (!shifted) return;
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Report("Hold:0");
    QVERIFY(rig.Port.Written.endsWith('\x18'));
  }

  // A setting the controller refuses, with no program running, names the
  // setting and changes no status.
  void refusedSettingWriteStopsNothing() {
    TSenderRig rig;
    QTemporaryDir dir;
    const QString descriptions = dir.filePath(QStringLiteral("settings.txt"));
    TSenderRig::WriteFile(descriptions, "0|Step pulse time|usec||\n");
    rig.CNC.LoadSettingDescriptions(descriptions);
    rig.Port.Receive("$0=10\r\nok\r\n");
    rig.Sender.SetStatus(gcsFinish);
    rig.StatusChanges.clear();
    rig.CNC.WriteSettings();
    rig.Port.Receive("error:6\r\n");
    QVERIFY(rig.StatusChanges.isEmpty());
    QVERIFY(rig.Sender.LastMessage().startsWith(QStringLiteral("Setting $0 Step pulse time")));
  }

  // After a limit alarm the controller answers nothing until it is reset:
  // its silence is expected, and the message that ended the run stays
  // through the reset.
  void limitAlarmWaitsForAResetInItsOwnWords() {
    TClockedRig rig;
    rig.Sender.AlarmCatalog = rig.MakeCatalog("alarms.txt", "Code|Text\n1|Hard limit\n");
    rig.Load("G1 X-50 F100\nG1 X-60\n");
    rig.Sender.RunProgram();
    rig.Port.Receive("ALARM:1\r\n[MSG:Reset to continue]\r\n");
    const QString ended = rig.Sender.LastMessage();
    QVERIFY2(ended.startsWith(QStringLiteral("Line 0 - ALARM:1 (Hard limit")), qPrintable(ended));
    QVERIFY(rig.Sender.WaitsForReset());
    QCOMPARE(rig.Sender.ResetReason(), QStringLiteral("ALARM:1 (Hard limit)"));
    QCOMPARE(rig.Sender.Status, gcsReset);
    rig.PollQuietly(10000);
    QVERIFY(!rig.Sender.ControllerSilent());
    for (const QString& message : rig.Sender.Messages.All())
      QVERIFY2(!message.contains(QStringLiteral("NOT ANSWERING")), qPrintable(message));
    rig.Sender.SoftReset();
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n");
    rig.Report("Alarm");
    QVERIFY(!rig.Sender.WaitsForReset());
    QCOMPARE(rig.Sender.LastMessage(), ended);
  }

  // The last report before a limit alarm said Idle; that is stale: the
  // state word shows the alarm, and nothing is sent until the controller has
  // been reset (it would ignore it).
  void nothingGoesOutWhileALimitAlarmWaitsForTheReset_data() {
    QTest::addColumn<QString>("touch");
    QTest::addColumn<QString>("message");
    QTest::newRow("run") << "run"
                         << "GSENDER: THE CONTROLLER WAITS FOR A RESET, RUN NOT STARTED";
    QTest::newRow("play one") << "play"
                              << "GSENDER: THE CONTROLLER WAITS FOR A RESET, LINE NOT SENT";
    QTest::newRow("kill alarm") << "kill"
                                << "GSENDER: THE CONTROLLER WAITS FOR A RESET, ALARM NOT KILLED";
    QTest::newRow("home") << "home"
                          << "GSENDER: THE CONTROLLER WAITS FOR A RESET, HOMING NOT SENT";
  }
  void nothingGoesOutWhileALimitAlarmWaitsForTheReset() {
    QFETCH(QString, touch);
    QFETCH(QString, message);
    TClockedRig rig;
    rig.Load("G1 X-50 F100\n");
    rig.Port.Receive("ALARM:1\r\n[MSG:Reset to continue]\r\n");
    QCOMPARE(rig.CNC.State, QStringLiteral("Alarm"));
    rig.Port.Written.clear();
    if (touch == QLatin1String("run")) {
      rig.Sender.RunProgram();
    } else if (touch == QLatin1String("play")) {
      rig.Sender.SingleStep = true;
      rig.Sender.CurrentLine = 0;
      rig.Sender.RunFromCurrentLine();
    } else if (touch == QLatin1String("kill")) {
      rig.Sender.KillAlarm();
    } else {
      rig.Sender.Home();
    }
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Messages.Last(), message);
    QVERIFY(!rig.Sender.ProgramOnMachine());
    QCOMPARE(rig.Sender.Status, gcsReset);
  }

  // Reset, but not greeted yet: the link writes nothing until then, and a
  // run is refused with that reason; after the greeting it goes out.
  void runWaitsForTheGreetingAfterAReset() {
    TClockedRig rig;
    rig.Load("G1 X-50 F100\n");
    rig.Port.Receive("ALARM:1\r\n[MSG:Reset to continue]\r\n");
    rig.Sender.SoftReset();
    rig.Port.Written.clear();
    rig.Sender.RunProgram();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(
        rig.Sender.Messages.Last(),
        QStringLiteral("GSENDER: THE CONTROLLER HAS NOT GREETED SINCE ITS RESET, RUN NOT STARTED"));
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    rig.Report("Idle");
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.Written, QByteArray("G1X-50F100\n"));
  }

  // A locked controller refuses every G-code line: a line played then is
  // not sent, with the way out; once unlocked, the same play goes out.
  void onePlayWhileLockedSendsNothing() {
    TClockedRig rig;
    rig.Load("M3 S800 M8\n");
    rig.Report("Alarm");
    rig.Port.Written.clear();
    rig.Sender.SingleStep = true;
    rig.Sender.CurrentLine = 0;
    rig.Sender.RunFromCurrentLine();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Messages.Last(),
             QStringLiteral("GSENDER: THE CONTROLLER IS IN ALARM, LINE NOT SENT ('$H'|'$X' TO "
                            "UNLOCK)"));
    QVERIFY(!rig.Sender.ProgramOnMachine());
    rig.Report("Idle");
    rig.Sender.RunFromCurrentLine();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"M3S800M8"}));
  }

  // The controller ignores "!" while it homes: the hold (the panel's Stop
  // button) resets it, which stops the homing; nothing waits for a hold.
  void holdWhileHomingResets() {
    TClockedRig rig;
    rig.Report("Alarm");
    rig.Sender.Home();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"$H"}));
    rig.Sender.FeedHold();
    QCOMPARE(rig.Port.Written, QByteArray("\x18"));
    QVERIFY(!rig.Sender.StoppingMachine());
    QVERIFY(!rig.Sender.CommandPending(QStringLiteral("#home")));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: HOMING STOPPED BY A RESET, THE CONTROLLER CANNOT HOLD IT"));
    // Polled again: the answers after the reset are the controller's.
    rig.Port.Written.clear();
    rig.Sender.PollStatus();
    QCOMPARE(rig.Port.Written, QByteArray("?"));
  }

  // After "~" a report that still shows Hold:0 may have been made before the
  // controller acted on it: the stop holds first and resets only on a
  // completed hold in a report made after that hold.
  void stopAfterAResumeResetsOnlyOnAFreshCompletedHold() {
    TClockedRig rig;
    rig.Load("G1 X10 F100\nG1 X20\nG1 X30\n");
    rig.Sender.RunProgram();
    rig.Report("Hold:0");  // held by the operator meanwhile
    rig.Sender.CycleStart();
    rig.Sender.PollStatus();  // the poll asks right after the resume
    rig.Port.Written.clear();
    rig.Port.Receive("error:20\r\n");
    QCOMPARE(rig.Port.Written, QByteArray("!"));
    rig.Report("Hold:0");  // answers the poll: made before the "~" was acted on
    rig.Sender.PollStatus();
    rig.Report("Hold:1");
    rig.Sender.PollStatus();
    QCOMPARE(rig.Port.Written, QByteArray("!??"));
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("!??\x18"));
  }

  // While the door restores (Door:3) the firmware ignores a hold and then
  // moves on by itself. Without parking the axes stand meanwhile: the stop
  // resets at once. Should the machine be found moving after the hold all
  // the same, it is held again.
  void stopWhileTheDoorRestores_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("afterRestore");
    QTest::newRow("stock build: reset at once") << QByteArray("[OPT:V,15,128]") << QByteArray();
    QTest::newRow("parking: held again when it moves on")
        << QByteArray("[OPT:VP,15,128]") << QByteArray("!");
  }
  void stopWhileTheDoorRestores() {
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, afterRestore);
    TClockedRig rig;
    rig.Port.Receive(options + "\r\nok\r\n");
    rig.Load("G1 X10 F100\nG1 X20\n");
    rig.Sender.RunProgram();
    rig.Report("Door:3");
    rig.Port.Written.clear();
    rig.Sender.StopAfterHold();
    rig.Sender.PollStatus();
    rig.Report("Door:3");
    if (afterRestore.isEmpty()) {
      QCOMPARE(rig.Port.Written, QByteArray("!?\x18"));
      return;
    }
    QCOMPARE(rig.Port.Written, QByteArray("!?"));
    rig.Sender.PollStatus();
    rig.Report("Run");
    QCOMPARE(rig.Port.Written, QByteArray("!?\?!"));
    rig.Sender.PollStatus();
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("!?\?!?\x18"));
  }

  // One read holding an "ok" and the next line's error: nothing more goes
  // out after the error.
  void errorInTheSameReadAsAnOkStopsBeforeAnotherLine() {
    TSenderRig rig;
    rig.Load(
        "G0 X1\nM7\nG0 X2\nG0 X3\nG0 X4\nG0 X5\nG0 X6\nG0 X7\nG0 X8\nG0 X9\n"
        "G0 X10\nG0 X11\nG0 X12\nG0 X13\nG0 X14\nG0 X15\nG0 X16\nG0 X17\nG0 X18\n");
    rig.Sender.RunProgram();
    const QStringList first = rig.Port.TakeLines();
    QVERIFY(first.size() < rig.Sender.LineCount());
    rig.Port.Receive("ok\r\nerror:20\r\n");
    QCOMPARE(rig.Port.Written, QByteArray("!"));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QVERIFY(rig.Sender.LastMessage().startsWith(QStringLiteral("Line 1 - error:20")));
  }

  // A build without mist refuses M7: such lines are named as soon as the
  // build is known, and a run stops before the first.
  void mistLinesOnABuildWithoutMist() {
    TSenderRig rig;
    rig.Load("G0 X1\nM7 (mist)\nG0 X2\n");
    rig.Port.Receive("[OPT:V,15,128]\r\nok\r\n");
    QVERIFY2(rig.Sender.Messages.All().contains(
                 QStringLiteral("GSENDER: 1 LINE ASKS FOR MIST COOLANT (M7), WHICH THIS "
                                "CONTROLLER LACKS; A RUN STOPS THERE: LINE 1")),
             qPrintable(rig.Sender.Messages.All().join(u'\n')));
    rig.Sender.RunProgram();
    // The line before it may still move the machine: it is stopped.
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G0X1", "!"}));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: LINE 1 ASKS FOR MIST COOLANT (M7), WHICH THIS CONTROLLER "
                            "LACKS, RUN STOPPED BEFORE IT"));
  }

  // A run from a line after an M7 restores mist first: on a build without
  // mist it does not start, and nothing goes out.
  void runFromALineAfterMistOnABuildWithoutMist() {
    TSenderRig rig;
    rig.Load("G0 X1\nM7 (mist)\nG0 X2\n");
    rig.Port.Receive("[OPT:V,15,128]\r\nok\r\n");
    rig.Port.Written.clear();
    const TRunFromLinePlan plan = PlanRunFromLine(rig.Sender.Lines, 2, 0, nullptr);
    QVERIFY(plan.Commands().contains(QStringLiteral("M7")));
    QVERIFY(!rig.Sender.RunFromLine(plan));
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Messages.Last(),
             QStringLiteral("GSENDER: A RUN FROM LINE 2 STARTS WITH \"M7\", WHICH THIS CONTROLLER "
                            "CANNOT TAKE, RUN NOT STARTED"));
    QVERIFY(!rig.Sender.ProgramOnMachine());
  }

  // A line the controller cannot take ends the run as an error does: what
  // it already has is held and reset (spindle and coolant go off).
  void unsendableLineStopsTheMachine() {
    TClockedRig rig;
    rig.Load("M3 S500\nG1 X10 F100\nG1 X1" + QByteArray(90, '0') + "\nG0 X0\n");
    rig.Sender.RunProgram();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"M3S500", "G1X10F100", "!"}));
    QCOMPARE(rig.Sender.Status, gcsStop);
    QVERIFY(rig.Sender.StoppingMachine());
    rig.Sender.PollStatus();
    rig.Port.Written.clear();
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("\x18"));
    QVERIFY(!rig.Sender.EndTime.isNull());
  }

  // Outside a run a tool's offsets wait for the machine at rest; while it
  // jogs or holds they are refused with the reason.
  void toolOffsetOutsideARunWaitsForRest() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T3", 0, 0, -12.5)};
    rig.Sender.CurrentTool = MakeTool("T1", 0, 0, -10);
    rig.Sender.SendUserCommand(QStringLiteral("G1 X-30 Z-5 F60"));
    rig.Ok();
    rig.Port.Receive("<Run|MPos:-9.890,0.000,-0.690|FS:60,0>\r\n");
    rig.Port.Written.clear();
    QVERIFY(!rig.Sender.ApplyToolOffset(rig.Sender.Tools[0]));
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G4 P0"}));
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T1"));
    rig.Port.Receive("<Run|MPos:-20.000,0.000,-3.000|FS:60,0>\r\n");
    rig.Ok();
    QCOMPARE(rig.Port.Written, QByteArray("?"));
    rig.Port.Written.clear();
    rig.Port.Receive("<Idle|MPos:-30.000,0.000,-5.000|FS:0,0>\r\n");
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X-30.000 Y0.000 Z-7.500"}));
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T3"));
  }
  void toolOffsetRefusedWhileTheMachineJogsOrHolds_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("why");
    QTest::newRow("jog") << QByteArray("Jog") << "THE MACHINE IS JOGGING";
    QTest::newRow("hold") << QByteArray("Hold:0") << "THE MACHINE IS HELD";
    QTest::newRow("door") << QByteArray("Door:1") << "THE MACHINE IS HELD";
    QTest::newRow("alarm") << QByteArray("Alarm") << "THE CONTROLLER IS IN ALARM";
  }
  void toolOffsetRefusedWhileTheMachineJogsOrHolds() {
    QFETCH(QByteArray, state);
    QFETCH(QString, why);
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T3", 0, 0, -12.5)};
    rig.Report(state.constData());
    rig.Port.Written.clear();
    QVERIFY(!rig.Sender.ApplyToolOffset(rig.Sender.Tools[0]));
    QVERIFY(rig.Port.Written.isEmpty());
    QVERIFY2(
        rig.Sender.LastMessage().startsWith(QStringLiteral("GSENDER: TOOL T3 NOT SET: ") + why),
        qPrintable(rig.Sender.LastMessage()));
    QVERIFY(rig.Sender.CurrentTool->ID.isEmpty());
  }

  // The controller answers nothing while it homes, but the poll goes on
  // asking: a homing whose "ok" went missing ends when the controller has
  // stood idle after it, as any lost answer does.
  void homingWhoseOkIsLostEnds() {
    TClockedRig rig;
    rig.Report("Alarm");
    int homed = 0;
    rig.Sender.OnHomed = [&] { ++homed; };
    rig.Sender.Home();
    rig.Port.Written.clear();
    rig.PollQuietly(10000);  // homing: no report
    QVERIFY(!rig.Sender.ControllerSilent());
    QCOMPARE(rig.Port.Written, QByteArray(50, '?'));
    QCOMPARE(rig.Sender.Status, gcsHome);
    for (int poll = 0; poll < 20 && rig.Sender.Status == gcsHome; ++poll) {
      rig.Pass(200);
      rig.Sender.PollStatus();
      rig.Report("Idle");
    }
    QCOMPARE(homed, 1);
    QCOMPARE(rig.Sender.Status, gcsIdle);
    QVERIFY(!rig.Sender.CommandPending(QStringLiteral("#home")));
  }

  // A second Home while the first homes would home twice.
  void noSecondHomingWhileHoming() {
    TClockedRig rig;
    rig.Report("Alarm");
    rig.Sender.Home();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"$H"}));
    rig.Sender.Home();
    QCOMPARE(rig.Port.TakeLines(), QStringList());
    QCOMPARE(rig.Sender.Messages.Last(),
             QStringLiteral("GSENDER: HOMING NOT SENT, HOMING IS UNDER WAY"));
  }

  // A stop holds, then waits for a report of the completed hold. A
  // controller that reports nothing after the hold (it homes after a line
  // that reached it after a reset; no hold stops a homing) is reset: that
  // is the one way left to stop it.
  void stopResetsAControllerThatDoesNotReport() {
    TClockedRig rig;
    rig.Load("G1 X10 F100\nG1 X20\n");
    rig.Sender.RunProgram();
    rig.Report("Run");
    rig.Port.Written.clear();
    rig.Sender.StopAfterHold();
    QCOMPARE(rig.Port.Written, QByteArray("!"));
    rig.PollQuietly(1800);
    QVERIFY(!rig.Port.Written.contains('\x18'));
    rig.PollQuietly(600);
    QVERIFY(rig.Port.Written.contains('\x18'));
    QVERIFY(rig.Sender.Messages.All().contains(
        QStringLiteral("GSENDER: NO REPORT SINCE THE HOLD; THE CONTROLLER IS RESET TO STOP IT")));
    // A stop that begins when the controller is silent already resets at once.
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    rig.Sender.RunProgram();
    rig.PollQuietly(2400);
    QVERIFY(rig.Sender.ControllerSilent());
    rig.Port.Written.clear();
    rig.Sender.StopAfterHold();
    QCOMPARE(rig.Port.Written, QByteArray("!\x18"));
  }

  // Home while a run's lines are on their way (the state word still reads
  // Idle) is refused: the run's status stays.
  void noHomingWhileAProgramRuns() {
    TClockedRig rig;
    rig.Load("G0 X5\nG0 X6\n");
    rig.Sender.RunProgram();
    rig.Port.Written.clear();
    rig.Sender.Home();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.Messages.Last(),
             QStringLiteral("GSENDER: HOMING NOT SENT, A PROGRAM IS RUNNING"));
    QCOMPARE(rig.Sender.Status, gcsFinish);  // every line handed over, none answered
    QVERIFY(rig.Sender.ProgramOnMachine());
  }

  // During a program's dwell the controller reports Idle: a jog then would
  // go in between the program's lines.
  void noJogWhileAProgramDwells() {
    TClockedRig rig;
    rig.Load("G4 P2\nG0 X5\n");
    rig.Sender.RunProgram();
    rig.Report("Idle");
    rig.Port.Written.clear();
    QVERIFY(!rig.Sender.Jog(QStringLiteral("Z+1.000"), 250));
    QVERIFY(rig.Port.Written.isEmpty());
    rig.Ok(2);
    rig.Report("Idle");
    QVERIFY(rig.Sender.Jog(QStringLiteral("Z+1.000"), 250));
  }

  // The firmware takes a jog only in Idle or Jog: a typed move still
  // unanswered, or answered after the newest report, may have the machine
  // running although the panel last read Idle.
  void noJogOnAReportOlderThanATypedMove() {
    TClockedRig rig;
    rig.Sender.SendUserCommand(QStringLiteral("G0 X-5"));
    rig.Report("Idle");
    rig.Port.Written.clear();
    QVERIFY(!rig.Sender.Jog(QStringLiteral("X+0.100"), 250));
    rig.Ok();
    QVERIFY(!rig.Sender.Jog(QStringLiteral("X+0.100"), 250));
    rig.Report("Run");
    QVERIFY(!rig.Sender.Jog(QStringLiteral("X+0.100"), 250));
    QVERIFY(rig.Port.Written.isEmpty());
    rig.Report("Idle");
    QVERIFY(rig.Sender.Jog(QStringLiteral("X+0.100"), 250));
    // After a jog's answer the machine jogs or stands: the next step goes.
    rig.Ok();
    QVERIFY(rig.Sender.Jog(QStringLiteral("X+0.100"), 250));
  }

  // A tool chosen while the machine moves waits for rest; a line played
  // meanwhile takes that rest for its own tool line, and the waiting tool
  // gives way. So does it to a newer choice.
  void toolWaitingForRestGivesWay() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, -2), MakeTool("T5", 0.5, 0, -10)};
    rig.Load("G0 X5\nT1\n");
    rig.Sender.SendUserCommand(QStringLiteral("G0 X-30"));
    rig.Ok();
    rig.Port.Receive("<Run|MPos:-9.000,0.000,0.000|FS:0,0>\r\n");
    rig.Port.Written.clear();
    rig.Sender.ApplyToolAt(1);
    int prompts = 0;
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      ++prompts;
      return false;
    };
    rig.Sender.SingleStep = true;
    rig.Sender.CurrentLine = 1;
    rig.Sender.RunFromCurrentLine();
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G4 P0", "G4 P0"}));
    rig.Ok(2);
    rig.Report("Idle");
    QCOMPARE(prompts, 1);
    QVERIFY(rig.Sender.CurrentTool->ID.isEmpty());
    QVERIFY(rig.Sender.Messages.All().contains(QStringLiteral(
        "GSENDER: TOOL T5 NOT SET: A PROGRAM IS RUNNING; ITS TOOL LINES CHANGE TOOLS")));
  }

  // A cancelled jog stops where the machine is, and the firmware sets its
  // parser there, in whole steps: a tool's G92 is worked out from the
  // reported place, not from the jog's target a step's fraction away.
  void toolAfterACancelledJog() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, 0)};
    rig.Sender.SendUserCommand(QStringLiteral("G0 X0 Z0"));
    rig.Ok();
    rig.Report("Idle");
    QVERIFY(rig.Sender.Jog(QStringLiteral("X+0.101"), 250));
    rig.Sender.JogCancel();
    rig.Ok();
    rig.Port.Receive("<Idle|MPos:0.100,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    rig.Port.Written.clear();
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X1.100 Y0.000 Z0.000"}));
  }

  // The jog panel cancels once more when a jog's answer comes after the
  // release. The controller refuses G-code while it jogs, so a move it took
  // after the jog shows the jog over: that cancel leaves the move's exact
  // point, half a step from the reported one.
  void cancelAgainAfterATypedMoveKeepsItsPoint() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, 0)};
    rig.Report("Idle");
    QVERIFY(rig.Sender.Jog(QStringLiteral("Z+0.010"), 250));
    rig.Sender.JogCancel();
    rig.Ok();
    rig.Sender.SendUserCommand(QStringLiteral("G0 X-0.01"));
    rig.Ok();
    rig.Sender.JogCancel();
    rig.Port.Receive("<Idle|MPos:-0.012,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    rig.Port.Written.clear();
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X0.990 Y0.000 Z0.000"}));
  }

  void cancelOfARefusedJogKeepsThePoint_data() {
    QTest::addColumn<QByteArray>("jogAnswer");
    QTest::addColumn<QByteArray>("reportedZ");
    QTest::addColumn<QString>("offsetLine");
    // Refused: the cancel met no jog, the parser stands at the typed move's
    // point between two motor steps.
    QTest::newRow("jog refused") << QByteArray("error:20") << QByteArray("0.000")
                                 << "G92 X0.990 Y0.000 Z0.000";
    // Taken: the cancel may have cut it, the parser then stands where the
    // machine stopped, in whole steps, as reported.
    QTest::newRow("jog taken") << QByteArray("ok") << QByteArray("0.008")
                               << "G92 X0.988 Y0.000 Z0.008";
  }
  void cancelOfARefusedJogKeepsThePoint() {
    QFETCH(QByteArray, jogAnswer);
    QFETCH(QByteArray, reportedZ);
    QFETCH(QString, offsetLine);
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, 0)};
    rig.Sender.SendUserCommand(QStringLiteral("G0 X-0.01"));
    rig.Ok();
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Port.Receive("<Idle|MPos:-0.012,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    QVERIFY(rig.Sender.Jog(QStringLiteral("Z+0.010"), 250));
    rig.Sender.JogCancel();
    rig.Port.Receive(jogAnswer + "\r\n");
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Port.Receive("<Idle|MPos:-0.012,0.000," + reportedZ + "|FS:0,0>\r\n");
    rig.Port.Written.clear();
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({offsetLine}));
  }

  void countMismatchStopsTheRun_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reset");
    QTest::newRow("running")
        << QByteArray("Run")
        << "THE MACHINE IS HELD AND THE CONTROLLER RESET, RUN STOPPED AT LINE 2" << true;
    QTest::newRow("alarm") << QByteArray("Alarm")
                           << "RUN STOPPED AT LINE 2; THE CONTROLLER IS IN ALARM AND RUNS NOTHING"
                           << false;
  }
  // The controller holds more than the panel counts as sent: an answer was
  // taken that was none. A run stops; a moving machine is held and the
  // controller reset, one in an alarm runs nothing and is left as it is,
  // and the message says which.
  void countMismatchStopsTheRun() {
    QFETCH(QByteArray, state);
    QFETCH(QString, message);
    QFETCH(bool, reset);
    TClockedRig rig;
    rig.Load("G1 X-1 F100\nG1 X-2\n");
    rig.Sender.RunProgram();
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Port.Receive("<" + state + "|MPos:0.000,0.000,0.000|Bf:13,20|FS:0,0>\r\n");
    QVERIFY2(rig.Sender.LastMessage().endsWith(message), qPrintable(rig.Sender.LastMessage()));
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Report(reset ? "Hold:0" : state.constData());
    QCOMPARE(rig.Port.Written.contains('\x18'), reset);
  }

  void relativeJogAfterTheParserWasSetCountsFromThere_data() {
    QTest::addColumn<bool>("reset");
    QTest::newRow("jog cut short") << false;
    QTest::newRow("controller reset") << true;
  }
  // A jog cut short, and a reset, leave the controller's parser where the
  // machine stands, in whole steps; a relative jog after it counts from
  // there, and a tool's offset follows the parser, not the rounded report
  // of the jog's end.
  void relativeJogAfterTheParserWasSetCountsFromThere() {
    QFETCH(bool, reset);
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, 0)};
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.600|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    if (reset) {
      rig.Sender.SendUserCommand(QStringLiteral("G0 Z0.7"));
      rig.Ok();
      rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    } else {
      QVERIFY(rig.Sender.Jog(QStringLiteral("Z+0.100"), 250));
      rig.Ok();
      rig.Sender.JogCancel();
    }
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.700|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    QVERIFY(rig.Sender.Jog(QStringLiteral("Z-0.010"), 250));
    rig.Ok();
    rig.Pass(200);
    rig.Sender.PollStatus();
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.692|FS:0,0>\r\n");  // 0.690 in whole steps
    rig.Port.Written.clear();
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X1.000 Y0.000 Z0.690"}));
  }

  // A G92 line the controller refuses leaves the tool before it in force:
  // the next tool's offsets are worked out from that one.
  void refusedToolOffsetLeavesTheToolBefore() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, -2), MakeTool("T4", 2, 0, -15),
                        MakeTool("T2", 0.5, 0, -12)};
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X1.000 Y0.000 Z-2.000"}));
    rig.Ok();
    rig.Report("Idle");
    rig.Sender.ApplyToolAt(1);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X1.000 Y0.000 Z-13.000"}));
    rig.Port.Receive("error:20\r\n");
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T1"));
    rig.Report("Idle");
    rig.Sender.ApplyToolAt(2);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X-0.500 Y0.000 Z-10.000"}));
  }

  // Answers are matched to lines by order only: after a lost "ok" another
  // line's answer is taken for the G92's. The work offset the controller
  // reports after the line says which tool is in force.
  void workOffsetSaysWhichToolIsInForce_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("offset");
    QTest::addColumn<QString>("inForce");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken as answered")
        << QByteArray("ok") << QByteArray("-1.000,0.000,2.000") << "T1" << QString();
    QTest::newRow("refused as answered")
        << QByteArray("error:20") << QByteArray("0.000,0.000,0.000") << "" << QString();
    QTest::newRow("an error of another line")
        << QByteArray("error:20") << QByteArray("-1.000,0.000,2.000") << "T1"
        << "GSENDER: THE CONTROLLER'S WORK OFFSET SHOWS TOOL T1 IN FORCE";
    QTest::newRow("an ok of another line")
        << QByteArray("ok") << QByteArray("0.000,0.000,0.000") << ""
        << "GSENDER: THE CONTROLLER'S WORK OFFSET SHOWS NO TOOL IN FORCE";
    QTest::newRow("neither") << QByteArray("ok") << QByteArray("-3.000,0.000,2.000") << ""
                             << "GSENDER: THE CONTROLLER'S WORK OFFSET X-3.000 Z2.000 IS NEITHER "
                                "TOOL T1'S NOR THE ONE BEFORE IT; TOOLS WAIT FOR A RESET";
  }
  void workOffsetSaysWhichToolIsInForce() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, offset);
    QFETCH(QString, inForce);
    QFETCH(QString, message);
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, -2), MakeTool("T2", 0.5, 0, -1)};
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X1.000 Y0.000 Z-2.000"}));
    rig.Port.Receive(answer + "\r\n");
    rig.Report("Idle");
    const qint64 messagesBefore = rig.Sender.Messages.TotalAdded();
    rig.Sender.PollStatus();
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:" + offset + ">\r\n");
    QCOMPARE(rig.Sender.CurrentTool->ID, inForce);
    QCOMPARE(
        rig.Sender.Messages.TotalAdded() > messagesBefore ? rig.Sender.Messages.Last() : QString(),
        message);
    // The next tool goes out from where the work position is, whichever
    // is in force; with none known it waits for a reset.
    rig.Port.Written.clear();
    rig.Sender.ApplyToolAt(1);
    if (message.contains(QLatin1String("NEITHER"))) {
      QCOMPARE(rig.Port.TakeLines(), QStringList());
      rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
      rig.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
      rig.Port.Written.clear();
      rig.Sender.ApplyToolAt(1);
    }
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X0.500 Y0.000 Z-1.000"}));
  }

  // A line the controller refuses moves nothing, its parser's point
  // included: a tool's G92 after it is worked out from the move before, not
  // from the refused line's end point (nor from the report, half a step off).
  void refusedLineLeavesTheParsersPoint() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T1", 1, 0, 0)};
    rig.Sender.SendUserCommand(QStringLiteral("G0 X-1.234"));
    rig.Ok();
    rig.Sender.SendUserCommand(QStringLiteral("G3 X-12 Z-5 R2"));
    rig.Port.Receive("error:22\r\n");
    rig.Port.Receive("<Idle|MPos:-1.236,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    rig.Port.Written.clear();
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X-0.234 Y0.000 Z0.000"}));
  }

  // A reset clears the G92 offset: a tool chosen right after it waits for
  // a report made after the reset, which shows the offset gone.
  void toolAfterAResetWaitsForAFreshReport() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T5", 0.5, 0, -10.3)};
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X0.500 Y0.000 Z-10.300"}));
    rig.Ok();
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-0.500,0.000,10.300>\r\n");
    rig.Sender.SoftReset();
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    rig.Port.Written.clear();
    QVERIFY(!rig.Sender.ApplyToolOffset(rig.Sender.Tools[0]));
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G4 P0"}));
    rig.Ok();
    rig.Port.Written.clear();
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>\r\n");
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X0.500 Y0.000 Z-10.300"}));
  }

  // A reset the panel did not ask for while a G92 line is unanswered: the
  // line may have reached the controller after the reset, its offsets in
  // force with no tool known. The controller is reset once more.
  void resetWithAToolOffsetOnTheWay() {
    TClockedRig rig;
    rig.Sender.Tools = {MakeTool("T2", 0.8, 0, -12.5)};
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Port.TakeLines(), QStringList({"G92 X0.800 Y0.000 Z-12.500"}));
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(rig.Sender.CurrentTool->ID.isEmpty());
    QVERIFY(rig.Sender.StoppingMachine());
    QCOMPARE(rig.Port.Written, QByteArray("!"));
    rig.Sender.PollStatus();
    rig.Report("Hold:0");
    QCOMPARE(rig.Port.Written, QByteArray("!?\x18"));
  }

  // Behind the door: while it is open (or the machine parks) nothing can
  // go on and no notice asks; once it is closed (Door:0) the hold notice
  // opens and Continue sends "~", which the controller takes there. A
  // Continue given while the door is open tells the operator to close it.
  void continueBehindTheDoor() {
    TClockedRig rig;
    rig.Load("G1 X10 F100\nG1 X20\n");
    rig.Sender.RunProgram();
    rig.Report("Hold:0");
    QCOMPARE(rig.Sender.Status, gcsHold);
    rig.Report("Door:1");  // opened while held
    rig.Port.Written.clear();
    rig.Sender.CycleStart();
    QVERIFY(rig.Port.Written.isEmpty());
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("GSENDER: THE DOOR IS OPEN: CLOSE IT, THEN TOUCH CONTINUE"));
    QCOMPARE(rig.Sender.Status, gcsHold);
    rig.StatusChanges.clear();
    int notices = 0;
    rig.Sender.OnSenderStatusChange = [&] { notices += rig.Sender.Status == gcsHold; };
    rig.Report("Door:0");
    QCOMPARE(notices, 1);  // the notice opens again
    rig.Sender.CycleStart();
    QCOMPARE(rig.Port.Written, QByteArray("~"));
    // Both lines were handed over before the hold.
    QCOMPARE(rig.Sender.Status, gcsFinish);
    rig.Report("Door:3");
    rig.Report("Run");
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QCOMPARE(notices, 1);
  }
  void doorOpenedWhileRunningAsksOnlyOnceClosed() {
    TClockedRig rig;
    rig.Load("G1 X10 F100\nG1 X20\n");
    rig.Sender.RunProgram();
    rig.Report("Door:2");
    rig.Report("Door:1");
    QCOMPARE(rig.Sender.Status, gcsFinish);
    rig.Report("Door:0");
    QCOMPARE(rig.Sender.Status, gcsHold);
    rig.Port.Written.clear();
    rig.Sender.CycleStart();
    QCOMPARE(rig.Port.Written, QByteArray("~"));
  }

  // The notice's Stop resets the controller in Door:0; the door opened and
  // closed again before the next poll, so that poll reads Door:0 once more.
  // The state word is the same, but the controller waits for the operator
  // again: the notice asks again.
  void doorClosedAgainAcrossAResetAsksAgain() {
    TClockedRig rig;
    int notices = 0;
    rig.Sender.OnSenderStatusChange = [&] { notices += rig.Sender.Status == gcsHold; };
    rig.Report("Door:0");
    QCOMPARE(notices, 1);
    rig.Sender.StopAfterHold();
    rig.Sender.PollStatus();
    rig.Report("Door:0");
    QVERIFY(rig.Port.Written.contains('\x18'));
    rig.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QCOMPARE(notices, 1);
    rig.Report("Door:0");
    QCOMPARE(notices, 2);
    rig.Port.Written.clear();
    rig.Sender.CycleStart();
    QCOMPARE(rig.Port.Written, QByteArray("~"));
  }
};

QTEST_GUILESS_MAIN(TestRunState)
#include "tst_runstate.moc"

// The sender, the real link and the real serial port against the controller
// simulator over a pseudo-terminal.
#include <QtTest>
#include <cmath>

#include "cnc.h"
#include "gcodesender.h"
#include "mlt.h"
#include "serialcomport.h"
#include "simpty.h"

namespace {

constexpr int Timeout = 60000;

// The simulator, a port on its pseudo-terminal, the link and a sender wired
// as the panel wires them, with the status poll running.
struct TSimRig {
  TSimPty Sim;
  std::unique_ptr<TSerialComPort> Port;
  std::unique_ptr<TCNC> CNC;
  TGCodeSender Sender;
  QTemporaryDir Dir;
  QStringList OkTags;  // every acknowledgement's tag, in order of arrival

  explicit TSimRig(double timeFactor, double lineWorkMs = 0, const TSimBuild& build = {})
      : Sim(Options(timeFactor, lineWorkMs, build)) {}

  static TSimOptions Options(double timeFactor, double lineWorkMs, const TSimBuild& build) {
    TSimOptions options;
    options.TimeFactor = timeFactor;
    options.LineWorkMs = lineWorkMs;
    options.Build = build;
    return options;
  }

  bool Start() {
    QString error;
    if (!Sim.Start(&error)) {
      qWarning("simulator: %s", qPrintable(error));
      return false;
    }
    TComPortSettings settings;
    settings.Port = Sim.SlavePath();
    Port = std::make_unique<TSerialComPort>(settings);
    CNC = std::make_unique<TCNC>(Port.get());
    Sender.CNC = CNC.get();
    Sender.ConnectLink();
    CNC->OnOk = [this](const QString& tag, const QString& line) {
      OkTags << tag;
      Sender.HandleOk(tag, line);
    };
    Sender.ErrorCatalog = Catalog("errors.txt", "Code|Text\n20|Unsupported command\n");
    Sender.AlarmCatalog = Catalog("alarms.txt", "Code|Text\n3|Reset while in motion\n");
    Sender.StatusTimer.start();
    return CNC->Connected();
  }

  std::unique_ptr<TMLT> Catalog(const QString& name, const QByteArray& text) {
    QFile file(Dir.filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(text);
    file.close();
    auto catalog = std::make_unique<TMLT>(file.fileName());
    catalog->Column = 1;
    return catalog;
  }

  void Load(const QByteArray& program) {
    QFile file(Dir.filePath("program.nc"));
    if (file.open(QIODevice::WriteOnly)) file.write(program);
    file.close();
    Sender.LoadProgram(file.fileName());
  }

  // Every answer in, nothing being stopped, the machine idle with nothing
  // planned.
  bool AtRest() {
    return !Sender.StoppingMachine() && CNC->PendingCommands.empty() &&
           Sim.Model().StateText() == QLatin1String("Idle") && Sim.Model().PlannerBlocks() == 0;
  }

  // Program lines the simulator received since the last call, in order.
  QStringList TakeReceived() {
    QStringList lines = Sim.Model().LinesReceived();
    Sim.Model().ClearLinesReceived();
    return lines;
  }
};

#define START_RIG(rig)                                                          \
  QVERIFY((rig).Start());                                                       \
  QTRY_VERIFY_WITH_TIMEOUT(!(rig).CNC->Version.isEmpty(), Timeout);             \
  QTRY_COMPARE_WITH_TIMEOUT((rig).CNC->State, QStringLiteral("Idle"), Timeout); \
  QTRY_VERIFY_WITH_TIMEOUT((rig).CNC->PendingCommands.empty(), Timeout);        \
  (rig).TakeReceived()

// Short moves to and fro, each line different.
QByteArray Moves(int count, const char* feed = "F3000") {
  QByteArray program;
  for (int i = 0; i < count; ++i)
    program += "G1 X" + QByteArray::number(1 + (i % 50) * 0.01, 'f', 3) + " Z-" +
               QByteArray::number(1 + (i % 7) * 0.01, 'f', 3) +
               (i == 0 ? QByteArray(" ") + feed : "") + "\n";
  return program;
}

// 1000 steps/mm, so that every target of three decimals is a whole step,
// and rapids of 2000 mm/min, so that a run in real time stays short.
void WholeStepsAndQuickMoves(TGrblSim& model) {
  for (int axis = 0; axis < 3; ++axis) {
    model.SetSetting(100 + axis, 1000);
    model.SetSetting(110 + axis, 2000);
  }
}

bool Near(const std::array<double, 3>& actual, const std::array<double, 3>& expected) {
  for (size_t i = 0; i < 3; ++i) {
    if (std::abs(actual[i] - expected[i]) > 0.001) {
      qWarning("got %.4f,%.4f,%.4f expected %.4f,%.4f,%.4f", actual[0], actual[1], actual[2],
               expected[0], expected[1], expected[2]);
      return false;
    }
  }
  return true;
}

QStringList Cleaned(const TGCodeSender& sender) {
  QStringList lines;
  for (const TGCodeLine& line : sender.Lines) lines << TGCodeSender::StripGCodeLine(line);
  return lines;
}

}  // namespace

class TestSenderSim : public QObject {
  Q_OBJECT

 private slots:
  void tenThousandLinesEachAcknowledgedOnceInOrder() {
    TSimRig rig(1000);
    START_RIG(rig);
    rig.Load(Moves(10000));
    rig.OkTags.clear();
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.CNC->PendingCommands.empty(), Timeout);
    QStringList expectedTags;
    for (int i = 0; i < 10000; ++i) expectedTags << QString::number(i);
    QCOMPARE(rig.OkTags, expectedTags);
    QCOMPARE(rig.TakeReceived(), Cleaned(rig.Sender));
    for (const TGCodeLine& line : rig.Sender.Lines) QVERIFY(line.ResponseIsOk());
    QCOMPARE(rig.Sim.Model().OverflowCount(), 0);
    QVERIFY(rig.Sim.Model().MaxBytesInFlight() <= 128);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: GCODE FINISHED"));
    QVERIFY(rig.Sender.Log.Count() <= 10000);
  }

  // A finished run: once every line is handed over the machine still runs
  // (two reversing 20 mm moves at F300 are 4.5 s each, 9 s in all, 3 s at
  // three times the speed); the progress says so until a report after the
  // last answer shows it Idle, and the run's clock stops there.
  void finishedRunStopsItsClockWhenTheMachineStands() {
    TSimRig rig(3);
    START_RIG(rig);
    int reports = 0;
    rig.Sender.OnStatusUpdate = [&reports](const QString&) { ++reports; };
    rig.Load("G1 X-20 F300\nG1 X0\n");
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.Timing.Ready(), Timeout);
    QCOMPARE(rig.Sender.Timing.Estimate().Total, 9.0);
    QVERIFY(!rig.Sender.MachineFinishing());
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    // The lines reach the controller after they were handed over.
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sim.Model().StateText(), QStringLiteral("Run"), Timeout);
    QVERIFY(rig.Sender.MachineFinishing());
    QVERIFY(rig.Sender.SecondsLeft() >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.Sender.MachineFinishing(), Timeout);
    QCOMPARE(rig.Sim.Model().StateText(), QStringLiteral("Idle"));
    QCOMPARE(rig.Sim.Model().PlannerBlocks(), 0);
    QCOMPARE(rig.Sim.Model().MachinePos()[0], 0.0);
    QCOMPARE(rig.Sender.LinesExecuted(), 2);
    QCOMPARE(rig.Sender.Status, gcsFinish);
    // At least the machine's 3 s; the clock stands from here on.
    const qint64 elapsed = rig.Sender.ElapsedTime();
    QVERIFY2(elapsed >= 3000, qPrintable(QString::number(elapsed)));
    const int seen = reports;
    QTRY_VERIFY_WITH_TIMEOUT(reports >= seen + 2, Timeout);
    QCOMPARE(rig.Sender.ElapsedTime(), elapsed);
  }

  // The issue's program and the shipped tool table, against the simulator:
  // after the run the simulator's own work offset and machine position are
  // those worked out by hand from the tool offsets. The tool-change prompt
  // holds the machine ("!") and is confirmed 100 ms after it opens.
  //
  // By hand (reference tool TBS at 0, T1 X 1.25 Z -2.4, T2 X 0.8 Z -12.5):
  // at T1 the machine stands at X-10 Z-5 (no offset yet): G92 X-8.75 Z-7.4,
  // so the offset is X-1.25 Z2.4; the next two moves end at work X-30 Z-20,
  // machine X-31.25 Z-17.6; at T2: G92 X(-30+0.8-1.25) Z(-20-12.5+2.4) =
  // X-30.45 Z-30.1, offset X-0.8 Z12.5; the last move ends at machine
  // X-30.8 Z-7.5. (1000 steps/mm make every target a whole step, so the
  // firmware's programmed position and its reported one agree.)
  void toolChangeOffsetsOnTheMachine_data() {
    QTest::addColumn<double>("timeFactor");
    QTest::newRow("real time") << 1.0;
    QTest::newRow("fast") << 50.0;
  }
  void toolChangeOffsetsOnTheMachine() {
    QFETCH(double, timeFactor);
    TSimRig rig(timeFactor);
    WholeStepsAndQuickMoves(rig.Sim.Model());
    START_RIG(rig);
    rig.Sender.LoadTools(QStringLiteral("grbl_tools.txt"));
    rig.Load("G0 X-10 Z-5\nT1\nG0 X-10 Z-5\nG0 X-30 Z-20\nT2\nG0 X-30 Z-20\n");
    QStringList statesAtPrompt;
    rig.Sender.OnToolChangeRequest = [&](const QString& line) {
      statesAtPrompt << rig.Sim.Model().StateText();
      rig.CNC->SendRealtime('!');
      QEventLoop prompt;  // the operator confirms 100 ms after the prompt opens
      QTimer::singleShot(100, &prompt, &QEventLoop::quit);
      prompt.exec();
      rig.Sender.ApplyToolOffset(rig.Sender.ToolByNumber(ToolNumber(line)));
      rig.Sender.CycleStart();
      return true;
    };
    int holdNotices = 0;
    rig.Sender.OnSenderStatusChange = [&] {
      if (rig.Sender.Status == gcsHold) ++holdNotices;
    };
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.AtRest(), Timeout);
    QCOMPARE(statesAtPrompt, QStringList({"Idle", "Idle"}));  // at rest when asked
    QCOMPARE(holdNotices, 0);
    QCOMPARE(rig.TakeReceived(), QStringList({"G0X-10Z-5", "G4 P0", "G92 X-8.750 Y0.000 Z-7.400",
                                              "T1", "G0X-10Z-5", "G0X-30Z-20", "G4 P0",
                                              "G92 X-30.450 Y0.000 Z-30.100", "T2", "G0X-30Z-20"}));
    QVERIFY(Near(rig.Sim.Model().WorkOffset(), {-0.8, 0, 12.5}));
    QVERIFY(Near(rig.Sim.Model().MachinePos(), {-30.8, 0, -7.5}));
    QVERIFY(Near(rig.Sim.Model().WorkPos(), {-30, 0, -20}));
  }

  // The operator holds the run with the stop button and touches Continue
  // 100 ms later, while the machine still slows down (Hold:1), when the
  // firmware ignores "~". The resume goes out once the hold is complete,
  // and the run ends where the program says.
  void continueWhileStillDeceleratingCompletesTheRun() {
    TSimRig rig(1);
    rig.Sim.Model().SetSetting(122, 20);
    START_RIG(rig);
    rig.Load("G1 Z-8 F600\nG1 Z-2\n");
    QString stateAtContinue;
    int holdNotices = 0;
    rig.Sender.OnSenderStatusChange = [&] {
      if (rig.Sender.Status != gcsHold) return;
      ++holdNotices;
      QTimer::singleShot(100, &rig.Sender.StatusTimer, [&] {
        stateAtContinue = rig.Sim.Model().StateText();
        rig.Sender.CycleStart();
      });
    };
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sim.Model().MachinePos()[2] < -1, Timeout);
    rig.Sender.FeedHold();
    QTRY_VERIFY_WITH_TIMEOUT(!stateAtContinue.isEmpty(), Timeout);
    QCOMPARE(stateAtContinue, QStringLiteral("Hold:1"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.AtRest(), Timeout);
    QVERIFY(Near(rig.Sim.Model().MachinePos(), {0, 0, -2}));
    QCOMPARE(rig.Sender.Status, gcsFinish);
    QCOMPARE(holdNotices, 1);
  }

  // An error on line 5 of 30 stops the machine: held at once, reset in the
  // completed hold (no alarm, the position is kept), and nothing after the
  // lines already in the controller runs: every line moves Z 1 mm further,
  // so no line after the failing one may take Z below line 4's -5. A
  // command the operator sends meanwhile is not sent, for the reset would
  // drop it, so it cannot take another line's answer; the next one gets its
  // own.
  void errorStopsTheMachine() {
    TSimRig rig(10, 20);
    START_RIG(rig);
    QByteArray program;
    for (int i = 1; i <= 30; ++i) program += "G1 Z-" + QByteArray::number(i) + ".000 F300\n";
    rig.Load(program);
    rig.Sim.Model().Faults().ErrorLine = rig.Sim.Model().LineCount() + 6;
    QStringList duringStop;
    // Tried at once: how soon the stop completes depends on the machine's
    // load, and a later touch may find it done.
    rig.CNC->OnError = [&](const QString& tag, const QString& line) {
      rig.Sender.HandleError(tag, line);
      if (!rig.Sender.StoppingMachine()) return;
      rig.Sender.SendUserCommand(QStringLiteral("M61"));
      duringStop << rig.Sender.LastMessage();
    };
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsStop, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.AtRest(), Timeout);
    QCOMPARE(rig.Sender.Messages.All().filter(QStringLiteral("error:")),
             QStringList({"Line 5 - error:20 (Unsupported command)"}));
    QCOMPARE(duringStop, QStringList({"GSENDER: COMMAND NOT SENT: THE CONTROLLER IS BEING "
                                      "STOPPED AND RESET"}));
    QCOMPARE(rig.Sim.Model().PlannerBlocks(), 0);
    const double z = rig.Sim.Model().MachinePos()[2];
    QVERIFY2(z >= -5.0 - 1e-9 && z < 0, qPrintable(QString::number(z)));
    QVERIFY(!rig.Sender.Log.Lines().join(u'\n').contains(QStringLiteral("ALARM")));
    QVERIFY(!rig.Sender.Log.Lines().contains(QStringLiteral("ok (#user)")));

    rig.Sender.SendUserCommand(QStringLiteral("M61"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.LastMessage(),
                              QStringLiteral("Line #user - error:20 (Unsupported command)"),
                              Timeout);
    QCOMPARE(rig.Sim.Model().MachinePos()[2], z);
  }

  // A limit alarm in the middle of a run: the firmware then says "Reset to
  // continue" and, after the operator's reset, "'$H'|'$X' to unlock". The
  // alarm stays the message shown until the operator starts something new.
  void alarmStaysTheMessageShown() {
    TSimRig rig(10);
    START_RIG(rig);
    rig.Load(Moves(40, "F300"));
    rig.Sim.Model().Faults().AlarmLine = rig.Sim.Model().LineCount() + 5;
    rig.Sim.Model().Faults().AlarmCode = 1;
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.Sender.Messages.All().contains(QStringLiteral("MESSAGE: Reset to continue")), Timeout);
    QCOMPARE(rig.Sender.Status, gcsReset);
    const QStringList alarms = rig.Sender.Messages.All().filter(QStringLiteral("ALARM:1"));
    QCOMPARE(alarms.size(), 1);
    const QString alarm = alarms.first();
    QVERIFY2(alarm.startsWith(QStringLiteral("Line ")), qPrintable(alarm));
    QCOMPARE(rig.Sender.LastMessage(), alarm);
    rig.Sender.SoftReset();
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.Sender.Messages.All().contains(QStringLiteral("MESSAGE: '$H'|'$X' to unlock")),
        Timeout);
    QCOMPARE(rig.Sender.LastMessage(), alarm);
    QCOMPARE(rig.Sim.Model().StateText(), QStringLiteral("Alarm"));
    rig.Sender.SendUserCommand(QStringLiteral("$X"));  // something new
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.LastMessage(),
                              QStringLiteral("MESSAGE: Caution: Unlocked"), Timeout);
  }

  void feedHoldAndResumeMidRun() {
    TSimRig rig(20);
    START_RIG(rig);
    rig.Load(Moves(300, "F600"));
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.CurrentLine > 40, Timeout);
    rig.Sender.FeedHold();
    QCOMPARE(rig.Sender.Status, gcsHold);
    QTRY_COMPARE_WITH_TIMEOUT(rig.CNC->State, QStringLiteral("Hold:0"), Timeout);
    const qsizetype held = rig.Sender.CurrentLine;
    const TAxisTriple position = rig.CNC->MachinePos;
    // Two more reports while holding: the machine stands and nothing is sent.
    const QString lastReport = rig.CNC->State;
    int reports = 0;
    rig.Sender.OnStatusUpdate = [&](const QString&) { ++reports; };
    QTRY_VERIFY_WITH_TIMEOUT(reports >= 2, Timeout);
    QCOMPARE(rig.CNC->MachinePos, position);
    QCOMPARE(rig.Sender.CurrentLine, held);
    rig.Sender.CycleStart();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.CNC->PendingCommands.empty(), Timeout);
    QCOMPARE(rig.TakeReceived(), Cleaned(rig.Sender));
    QCOMPARE(rig.Sim.Model().OverflowCount(), 0);
  }

  void softResetMidRun() {
    TSimRig rig(20);
    START_RIG(rig);
    rig.Load(Moves(300, "F600"));
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.CurrentLine > 40, Timeout);
    const int opensBefore = rig.Sim.ClientOpens();
    rig.Sender.SoftReset();
    QCOMPARE(rig.Sender.Status, gcsStop);
    QVERIFY(rig.CNC->PendingCommands.empty());
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
    const qsizetype stoppedAt = rig.Sender.CurrentLine;
    const int messages = int(rig.Sender.Messages.Count());
    // The controller greets again; the stopped run stays stopped and no
    // second stop message is added for it.
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.Log.Lines().filter(QStringLiteral("Grbl")).size() >= 2,
                             Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.CNC->State == QLatin1String("Idle") || rig.CNC->State == QLatin1String("Alarm"),
        Timeout);
    QCOMPARE(rig.Sender.CurrentLine, stoppedAt);
    QVERIFY(rig.TakeReceived().size() <= stoppedAt);
    QVERIFY(!rig.Sender.Messages.All().mid(messages).join(u'\n').contains(
        QStringLiteral("RUN STOPPED")));
    QCOMPARE(rig.Sim.ClientOpens(), opensBefore);
    QCOMPARE(rig.Sim.Model().OverflowCount(), 0);
  }

  // A program started at line 8 ends as the whole program does: at the
  // same machine place, in the same modes, with the same lines answered
  // from line 8 on. By hand: line 8 starts where the arc ends, X-5 Z-20,
  // and the two incremental moves end at X-7 Z-25 (no offset after the
  // simulator's start); the modes are G1 G18 G91 with F200, M3 S800 and
  // flood. Before the restart the machine is moved away in other modes.
  void runFromALineEndsAsTheWholeProgram() {
    TSimRig rig(50);
    WholeStepsAndQuickMoves(rig.Sim.Model());
    START_RIG(rig);
    rig.Load(
        "G21 G18 G90\nG0 X0 Z0\nM3 S800\nM8\nG1 X-5 F200\nG1 Z-10\nG2 X-5 Z-20 R5\n"
        "G91\nG1 X-2\nG1 Z-5\n");
    const QString modes = QStringLiteral("[GC:G1 G54 G18 G21 G91 G94 M3 M8 T0 F200 S800]");
    auto atRest = [&] {
      return rig.CNC->PendingCommands.empty() &&
             rig.Sim.Model().StateText() == QLatin1String("Idle") &&
             rig.Sim.Model().PlannerBlocks() == 0 && rig.CNC->State == QLatin1String("Idle");
    };
    auto programTags = [&] {
      QStringList tags;
      for (const QString& tag : rig.OkTags)
        if (!tag.startsWith(u'#')) tags << tag;
      rig.OkTags.clear();
      return tags;
    };
    auto reportedModes = [&] {
      rig.Sender.Log.Clear();
      rig.Sender.SendUserCommand(QStringLiteral("$G"));
      auto answer = [&] { return rig.Sender.Log.Lines().filter(QStringLiteral("[GC:")); };
      (void)QTest::qWaitFor([&] { return !answer().isEmpty(); }, Timeout);
      return answer().value(0);
    };

    rig.OkTags.clear();
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(atRest(), Timeout);
    QVERIFY(Near(rig.Sim.Model().MachinePos(), {-7, 0, -25}));
    QCOMPARE(reportedModes(), modes);
    const QStringList wholeTail = programTags().mid(8);
    QCOMPARE(wholeTail, QStringList({"8", "9"}));

    rig.Sender.SendUserCommand(QStringLiteral("G20 G90 G17 G0 X0.1 Z0.2 M5 M9"));
    QTRY_VERIFY_WITH_TIMEOUT(atRest(), Timeout);
    QVERIFY(Near(rig.Sim.Model().MachinePos(), {2.54, 0, 5.08}));
    rig.OkTags.clear();
    const TRunFromLinePlan plan = PlanRunFromLine(rig.Sender.Lines, 8, rig.CNC->CurrentWorkPos().X,
                                                  rig.Sender.CurrentTool.get());
    QVERIFY(plan.Notes.isEmpty());
    QVERIFY(rig.Sender.RunFromLine(plan));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(atRest(), Timeout);
    QVERIFY(Near(rig.Sim.Model().MachinePos(), {-7, 0, -25}));
    QCOMPARE(programTags(), wholeTail);
    QCOMPARE(reportedModes(), modes);
    QCOMPARE(rig.Sim.Model().LinesReceived().mid(rig.Sim.Model().LinesReceived().size() - 3),
             QStringList({"G1X-2", "G1Z-5", "$G"}));
  }

  // The reset button of the machine pressed during a dwell: the firmware
  // answers the dwell "ok" before it greets, so the sender hands more lines
  // to the freshly reset controller, which runs them. The message names
  // every line sent after the last answered one, and so every line the
  // simulator took after its reset; the machine is then held and reset
  // again, and nothing more runs.
  void resetButtonDuringADwell() {
    TSimRig rig(1);
    WholeStepsAndQuickMoves(rig.Sim.Model());
    START_RIG(rig);
    QByteArray program = "G0 X-1\nG4 P3\n";
    for (int i = 2; i <= 40; ++i) program += "G1 X-" + QByteArray::number(i) + " F2000\n";
    rig.Load(program);
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.Lines[0].ResponseIsOk() &&
                                 rig.Sim.Model().MachinePos()[0] == -1.0 &&
                                 rig.Sim.Model().PlannerBlocks() == 0,
                             Timeout);
    QVERIFY(!rig.Sender.Lines[1].HasResponse());  // dwelling
    rig.TakeReceived();
    rig.Sim.Model().SetPins(QStringLiteral("R"));
    rig.Sim.Model().SetPins(QString());
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsStop, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.AtRest(), Timeout);
    QCOMPARE(rig.Sender.Lines[1].Response(), QStringLiteral("ok"));
    const QString message = rig.Sender.LastMessage();
    static const QRegularExpression named(QStringLiteral(
        "^GSENDER: CONTROLLER WAS RESET, RUN STOPPED: LINES 2 TO (\\d+) WERE SENT AFTER LINE 1, "
        "THE LAST ONE ANSWERED, AND MAY HAVE RUN; THE MACHINE IS HELD AND THE CONTROLLER RESET "
        "AGAIN$"));
    const QRegularExpressionMatch match = named.match(message);
    QVERIFY2(match.hasMatch(), qPrintable(message));
    const int last = match.captured(1).toInt();
    // What the simulator took after its reset: lines the message names. The
    // dwell's "ok" and the greeting come in one read, so as a rule no line
    // goes out between them.
    const QStringList ran = rig.TakeReceived();
    const QStringList cleaned = Cleaned(rig.Sender);
    for (const QString& line : ran) {
      const qsizetype index = cleaned.indexOf(line);
      QVERIFY2(index >= 2 && index <= last, qPrintable(line));
    }
    // Held and reset again: no line after the named ones ran.
    QVERIFY(rig.Sim.Model().MachinePos()[0] >= -last - 1e-9);
    QCOMPARE(rig.Sender.Messages.All().filter(QStringLiteral("RUN STOPPED")).size(), 1);
  }

  // A program as CAM output writes it, on the stock firmware: the "%" lines
  // (which the firmware refuses) are not sent, the words after a bracket
  // comment are, and ";" ends the line.
  void camProgramOnTheStockFirmware() {
    TSimRig rig(100);
    WholeStepsAndQuickMoves(rig.Sim.Model());
    START_RIG(rig);
    rig.Load(
        "%\nG0 X-2 (clear the chuck) Z-1\nG1 X-3 F2000 ; Z-9 is part of the comment\n"
        "G0 Z-4 (a) X-5 (b)\n%\n");
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.AtRest(), Timeout);
    QCOMPARE(rig.TakeReceived(), QStringList({"G0X-2Z-1", "G1X-3F2000", "G0Z-4X-5"}));
    QVERIFY(Near(rig.Sim.Model().MachinePos(), {-5, 0, -4}));
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("GSENDER: GCODE FINISHED"));
  }

  // The firmware's line buffer holds 79 characters: a line of 79 runs, one
  // of 80 stops the run before it goes out, so the firmware never refuses
  // it in the middle of a run; the run ends as after an error, the machine
  // held and reset where it was, short of the line before.
  void lineLongerThanTheFirmwareTakesStopsTheRun_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("79 characters") << 79;
    QTest::newRow("80 characters") << 80;
  }
  void lineLongerThanTheFirmwareTakesStopsTheRun() {
    QFETCH(int, length);
    TSimRig rig(100);
    WholeStepsAndQuickMoves(rig.Sim.Model());
    START_RIG(rig);
    // "G0X-2." and zeros, then a comment that does not count.
    const QByteArray longLine = "G0 X-2." + QByteArray(length - 6, '0') + " (zeros)";
    rig.Load("G0 X-1\n" + longLine + "\nG0 X-3\n");
    const bool refused = length > 79;
    QCOMPARE(rig.Sender.LastMessage().contains(QStringLiteral("LINE 1 (80 CHARACTERS)")), refused);
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, refused ? gcsStop : gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.AtRest(), Timeout);
    const QStringList received = rig.TakeReceived();
    QCOMPARE(received.size(), refused ? 1 : 3);
    const double x = rig.Sim.Model().MachinePos()[0];
    if (refused)
      QVERIFY2(x >= -1.0 - 1e-9 && x <= 0, qPrintable(QString::number(x)));
    else
      QVERIFY(Near(rig.Sim.Model().MachinePos(), {-3.0, 0, 0}));
    for (size_t i = 0; i < size_t(received.size()); ++i)
      QVERIFY(rig.Sender.Lines[i].ResponseIsOk());
    if (refused) {
      QVERIFY(!rig.Sender.Lines[1].HasResponse());
      QVERIFY(rig.Sender.LastMessage().startsWith(
          QStringLiteral("GSENDER: LINE 1 IS TOO LONG FOR THE CONTROLLER")));
    }
  }

  // Mist only where the firmware was built with it; the coolant shown
  // follows the firmware's reports, which leave "A:" out when all is off.
  void coolantOnTheFirmwareBuilds_data() {
    QTest::addColumn<bool>("mist");
    QTest::newRow("stock build") << false;
    QTest::newRow("build with mist") << true;
  }
  void coolantOnTheFirmwareBuilds() {
    QFETCH(bool, mist);
    TSimBuild build;
    build.Mist = mist;
    TSimRig rig(100, 0, build);
    START_RIG(rig);
    QTRY_VERIFY_WITH_TIMEOUT(rig.CNC->OptionsKnown(), Timeout);
    rig.Sender.MistOn();
    rig.Sender.FloodOn();
    QTRY_VERIFY_WITH_TIMEOUT(rig.CNC->PendingCommands.empty() && rig.CNC->Flood, Timeout);
    QVERIFY(rig.Sim.Model().Flood());
    QCOMPARE(rig.Sim.Model().Mist(), mist);
    QTRY_COMPARE_WITH_TIMEOUT(rig.CNC->Mist, mist, Timeout);
    QCOMPARE(rig.TakeReceived(), mist ? QStringList({"M07", "M08"}) : QStringList({"M08"}));
    if (!mist) {
      QVERIFY(rig.Sender.Messages.All().contains(
          QStringLiteral("GSENDER: THIS CONTROLLER HAS NO MIST COOLANT, NOTHING SENT")));
    }
    // A program turns the coolant off; the panel learns it from the reports.
    rig.Load("M9\n");
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.Status == gcsFinish && rig.CNC->PendingCommands.empty(),
                             Timeout);
    QVERIFY(!rig.Sim.Model().Flood() && !rig.Sim.Model().Mist());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.CNC->Flood && !rig.CNC->Mist, Timeout);
  }

  void portDropMidRun() {
    TSimRig rig(20);
    START_RIG(rig);
    rig.Load(Moves(300, "F600"));
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.CurrentLine > 20, Timeout);
    rig.Sim.DropPort();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsStop, Timeout);
    // Lines went out unanswered: the message names them.
    static const QRegularExpression named(
        QStringLiteral("^GSENDER: CONNECTION TO THE CONTROLLER LOST, RUN STOPPED: LINES? \\d+ "
                       "(TO \\d+ WERE|WAS) SENT AFTER LINE \\d+, THE LAST ONE ANSWERED, AND MAY "
                       "HAVE RUN$"));
    QVERIFY2(named.match(rig.Sender.LastMessage()).hasMatch(),
             qPrintable(rig.Sender.LastMessage()));
    QVERIFY(!rig.CNC->Connected());
    QCOMPARE(rig.Sender.LineCount(), 300);
    const qsizetype stoppedAt = rig.Sender.CurrentLine;
    rig.Sender.CycleStart();  // nothing can stream any more, and nothing spins
    QTest::qWait(300);
    QCOMPARE(rig.Sender.CurrentLine, stoppedAt);
  }

  // The "ok" of the second line is lost on the line. A tool line waits for
  // every answer before it, so the run would wait for ever: instead, once
  // the controller has stood idle for 2 s, the entry still waiting is named
  // and the hold notice lets the operator choose. Continue sends on (the
  // tool change and the rest reach the machine, each line once, in order);
  // A noisy line mid-run. Lines that merely hold "ok" answer nothing: the
  // run goes through, every line once and in order, the receive buffer
  // never overflows. A doubled "ok" cannot be told from a real one: while
  // the firmware holds a line in its parser it has room for the one line
  // too many, and the "ok" left over at the end is reported. Two of them
  // would overfill the buffer: the buffer field of the reports shows the
  // controller holding more than the panel counts, and the run stops with
  // the machine held before that.
  void noisyAnswersMidRun_data() {
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<bool>("stops");
    QTest::newRow("tok") << QByteArray("tok") << false;
    QTest::newRow("broken") << QByteArray("broken") << false;
    QTest::newRow("message holding ok") << QByteArray("[MSG:look]") << false;
    QTest::newRow("doubled ok") << QByteArray("ok") << false;
    QTest::newRow("two extra oks") << QByteArray("ok\r\nok") << true;
  }
  void noisyAnswersMidRun() {
    QFETCH(QByteArray, stray);
    QFETCH(bool, stops);
    TSimRig rig(20);
    WholeStepsAndQuickMoves(rig.Sim.Model());
    rig.Sim.Model().SetSetting(10, 3);  // machine position and the buffer field
    START_RIG(rig);
    QString program;
    QStringList expected;
    // Slow enough that the planner and the receive buffer stay full.
    for (int i = 1; i <= 60; ++i) {
      const QString line = QStringLiteral("G1X-%1Z-%2F240").arg(i % 7 + 1).arg(i % 5 + 1);
      program += line + u'\n';
      expected << line;
    }
    rig.Load(program.toLatin1());
    rig.Sim.Model().Faults().StrayLine = rig.Sim.Model().LineCount() + 20;
    rig.Sim.Model().Faults().StrayText = stray;
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.Status != gcsRun && rig.CNC->PendingCommands.empty() &&
                                 !rig.Sender.StoppingMachine(),
                             Timeout);
    const QStringList received = rig.TakeReceived();
    QCOMPARE(received, expected.mid(0, received.size()));  // each once, in order
    QCOMPARE(rig.Sim.Model().OverflowCount(), qint64(0));
    if (!stops) {
      QCOMPARE(rig.Sender.Status, gcsFinish);
      QCOMPARE(received, expected);
      QCOMPARE(rig.Sim.Model().OverflowCount(), qint64(0));
      return;
    }
    QCOMPARE(rig.Sender.Status, gcsStop);
    QVERIFY2(rig.Sender.LastMessage().contains(QStringLiteral("AN ANSWER WAS TAKEN THAT WAS NONE")),
             qPrintable(rig.Sender.LastMessage()));
  }

  // Stop ends the run where the machine stands, without a reset.
  void lostOkBeforeAToolChange_data() {
    QTest::addColumn<bool>("continueRun");
    QTest::newRow("continue") << true;
    QTest::newRow("stop") << false;
  }
  void lostOkBeforeAToolChange() {
    QFETCH(bool, continueRun);
    TSimRig rig(50);
    WholeStepsAndQuickMoves(rig.Sim.Model());
    START_RIG(rig);
    rig.Load("G0 X-1 Z-1\nG0 X-2 Z-2\nG0 X-3 Z-3\nT1\nG0 X-4 Z-4\n");
    rig.Sim.Model().Faults().LoseOkLine = rig.Sim.Model().LineCount() + 2;
    QStringList prompts;
    rig.Sender.OnToolChangeRequest = [&](const QString& line) {
      prompts << line;
      return true;
    };
    int holdNotices = 0;
    rig.Sender.OnSenderStatusChange = [&] {
      if (rig.Sender.Status != gcsHold) return;
      ++holdNotices;
      QTimer::singleShot(50, &rig.Sender.StatusTimer, [&, continueRun] {
        if (continueRun)
          rig.Sender.CycleStart();
        else
          rig.Sender.StopAfterHold();
      });
    };
    const int opens = rig.Sim.ClientOpens();
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(holdNotices == 1, Timeout);
    QCOMPARE(rig.Sender.Messages.All().filter(QStringLiteral("NO ANSWER")),
             QStringList({"GSENDER: NO ANSWER FOR LINE 2 (G0X-3Z-3), THE CONTROLLER STANDS IDLE; "
                          "SENDING STOPPED: CONTINUE SENDS ON, STOP ENDS THE RUN"}));
    if (continueRun) {
      QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
      QTRY_VERIFY_WITH_TIMEOUT(
          rig.CNC->PendingCommands.empty() && rig.Sim.Model().StateText() == QLatin1String("Idle"),
          Timeout);
      QCOMPARE(prompts, QStringList({"T1"}));
      QCOMPARE(rig.TakeReceived(),
               QStringList({"G0X-1Z-1", "G0X-2Z-2", "G0X-3Z-3", "G4 P0", "T1", "G0X-4Z-4"}));
      QVERIFY(Near(rig.Sim.Model().MachinePos(), {-4, 0, -4}));
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsStop, Timeout);
      QVERIFY(rig.CNC->PendingCommands.empty());
      QVERIFY(!rig.Sender.StoppingMachine());
      QCOMPARE(rig.TakeReceived(), QStringList({"G0X-1Z-1", "G0X-2Z-2", "G0X-3Z-3"}));
      QVERIFY(Near(rig.Sim.Model().MachinePos(), {-3, 0, -3}));
      QCOMPARE(rig.Sim.Model().StateText(), QStringLiteral("Idle"));
      QCOMPARE(rig.Sender.Log.Lines().filter(QStringLiteral("Grbl")).size(), 1);  // no reset
      QVERIFY(prompts.isEmpty());
    }
    QCOMPARE(rig.Sim.ClientOpens(), opens);
    QCOMPARE(holdNotices, 1);
  }
};

QTEST_GUILESS_MAIN(TestSenderSim)
#include "tst_sender_sim.moc"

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

  explicit TSimRig(double timeFactor) : Sim(Options(timeFactor)) {}

  static TSimOptions Options(double timeFactor) {
    TSimOptions options;
    options.TimeFactor = timeFactor;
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

  // Each tool line opens the prompt only after everything before it was
  // acknowledged; the prompt runs a nested event loop as a modal dialog does
  // while the status poll goes on; the G92 line reaches the controller
  // before the tool line.
  void toolChangesConfirmedFromAPrompt() {
    TSimRig rig(1000);
    START_RIG(rig);
    auto tool = [](const char* id, double x, double z) {
      auto t = std::make_shared<TCNCTool>();
      t->ID = QString::fromLatin1(id);
      t->Offset = {x, 0, z};
      return t;
    };
    rig.Sender.Tools = {tool("TBS", 0.5, 1), tool("T1", 1.25, -2.4), tool("T2", 0.8, -12.5)};
    rig.Sender.ReferenceTool = rig.Sender.Tools[0];
    rig.Load("G0 X10 Z0\nT1 (facing)\nG1 X5 F500\nG1 Z-1\nM06 T2\nG1 X4\n");
    QStringList prompts;
    QStringList expectedG92;
    rig.Sender.OnToolChangeRequest = [&](const QString& line) {
      prompts << line;
      [&] { QVERIFY(rig.CNC->PendingCommands.empty()); }();
      rig.CNC->SendRealtime('!');
      QEventLoop prompt;  // the operator takes a moment
      QTimer::singleShot(300, &prompt, &QEventLoop::quit);
      prompt.exec();
      const TCNCToolPtr next = rig.Sender.ToolByNumber(ToolNumber(line));
      const bool first = rig.Sender.CurrentTool->ID.isEmpty();
      const TAxisTriple base = first ? rig.Sender.ReferenceTool->Offset
                                     : TAxisTriple{-rig.Sender.CurrentTool->Offset.X, 0,
                                                   -rig.Sender.CurrentTool->Offset.Z};
      const TAxisTriple p = AddTriples(AddTriples(rig.CNC->WorkPos, base), next->Offset);
      expectedG92 << QStringLiteral("G92 X%1 Y%2 Z%3")
                         .arg(FloatToStrC(p.X, 3), FloatToStrC(p.Y, 3), FloatToStrC(p.Z, 3));
      rig.Sender.ApplyToolOffset(next);
      rig.Sender.CycleStart();
      return true;
    };
    // The reports of the hold the prompt caused are taken after the answer;
    // that hold was resumed by the answer and raises no hold notice.
    int holdNotices = 0;
    rig.Sender.OnSenderStatusChange = [&] {
      if (rig.Sender.Status != gcsHold) return;
      ++holdNotices;
      QTimer::singleShot(50, [&rig] { rig.Sender.CycleStart(); });
    };
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsFinish, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(rig.CNC->PendingCommands.empty(), Timeout);
    QCOMPARE(prompts, QStringList({"T1", "M06T2"}));
    QCOMPARE(holdNotices, 0);
    QCOMPARE(rig.TakeReceived(), QStringList({"G0X10Z0", expectedG92[0], "T1", "G1X5F500", "G1Z-1",
                                              expectedG92[1], "M06T2", "G1X4"}));
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T2"));
    QCOMPARE(rig.Sender.Messages.All().count(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE")), 2);
    // The hold the prompt caused was answered by the resume: the controller
    // runs on and ends idle, and the sender saw no stop.
    QTRY_COMPARE_WITH_TIMEOUT(rig.CNC->State, QStringLiteral("Idle"), Timeout);
    for (const TGCodeLine& line : rig.Sender.Lines) QVERIFY(line.ResponseIsOk());
  }

  void injectedErrorStopsWithTheCatalogText() {
    TSimRig rig(1000);
    START_RIG(rig);
    rig.Load(Moves(200));
    rig.Sim.Model().Faults().ErrorLine = rig.Sim.Model().LineCount() + 5;
    rig.Sender.RunProgram();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsStop, Timeout);
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line 4 - error:20 (Unsupported command)"));
    QCOMPARE(rig.Sender.Lines[4].Response(), QStringLiteral("error:20"));
    QVERIFY(rig.Sender.Lines[3].ResponseIsOk());
    QVERIFY(rig.CNC->PendingCommands.empty());
    const qsizetype stoppedAt = rig.Sender.CurrentLine;
    QVERIFY(stoppedAt < 200);
    // Nothing more is sent; the lines already in the controller finish.
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sim.Model().LinesReceived().size(), stoppedAt, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sim.Model().PlannerBlocks(), 0, Timeout);
    QCOMPARE(rig.Sender.CurrentLine, stoppedAt);
    QCOMPARE(rig.Sender.Status, gcsStop);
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

  void portDropMidRun() {
    TSimRig rig(20);
    START_RIG(rig);
    rig.Load(Moves(300, "F600"));
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.CurrentLine > 20, Timeout);
    rig.Sim.DropPort();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Sender.Status, gcsStop, Timeout);
    QVERIFY2(rig.Sender.LastMessage().startsWith(QStringLiteral(
                 "GSENDER: CONNECTION TO THE CONTROLLER LOST, RUN STOPPED AT LINE ")),
             qPrintable(rig.Sender.LastMessage()));
    QVERIFY(!rig.CNC->Connected());
    QCOMPARE(rig.Sender.LineCount(), 300);
    const qsizetype stoppedAt = rig.Sender.CurrentLine;
    rig.Sender.CycleStart();  // nothing can stream any more, and nothing spins
    QTest::qWait(300);
    QCOMPARE(rig.Sender.CurrentLine, stoppedAt);
  }
};

QTEST_GUILESS_MAIN(TestSenderSim)
#include "tst_sender_sim.moc"

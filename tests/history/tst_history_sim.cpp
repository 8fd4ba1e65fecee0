// Runs recorded by the sender against the controller simulator and kept in
// the history file: what the file holds afterwards, read by a history
// opened anew, against what the simulator did.
#include <QCryptographicHash>
#include <QtTest>

#include "cnc.h"
#include "gcodesender.h"
#include "mlt.h"
#include "runhistory.h"
#include "serialcomport.h"
#include "simpty.h"

namespace {

constexpr int Timeout = 60000;

QByteArray Moves(int count) {
  QByteArray program;
  for (int i = 0; i < count; ++i)
    program += "G1 X" + QByteArray::number(1 + (i % 50) * 0.01, 'f', 3) + " Z-" +
               QByteArray::number(1 + (i % 7) * 0.01, 'f', 3) + (i == 0 ? " F3000" : "") + "\n";
  return program;
}

// The simulator, the real link and a sender wired as the panel wires them,
// its records kept in a history file of the rig's own.
struct THistoryRig {
  explicit THistoryRig(double timeFactor) : Sim(Options(timeFactor)) {}

  static TSimOptions Options(double timeFactor) {
    TSimOptions options;
    options.TimeFactor = timeFactor;
    return options;
  }

  bool Start() {
    QString error;
    if (!Sim.Start(&error)) return false;
    TComPortSettings settings;
    settings.Port = Sim.SlavePath();
    Port = std::make_unique<TSerialComPort>(settings);
    CNC = std::make_unique<TCNC>(Port.get());
    Sender.CNC = CNC.get();
    Sender.ConnectLink();
    QFile catalog(Dir.filePath("errors.txt"));
    if (catalog.open(QIODevice::WriteOnly)) catalog.write("Code|Text\n20|Unsupported command\n");
    catalog.close();
    Sender.ErrorCatalog = std::make_unique<TMLT>(catalog.fileName());
    Sender.ErrorCatalog->Column = 1;
    History = std::make_unique<TRunHistory>(HistoryFile());
    History->OnProblem = [this](const QString& problem) { Problems << problem; };
    Sender.OnRunRecord = [this](const TRunRecord& record) {
      Raised.push_back(record);
      if (record.Ending == TRunRecord::TEnding::Finished)
        RestWhenFinished =
            Sim.Model().StateText() == QLatin1String("Idle") && Sim.Model().PlannerBlocks() == 0;
      History->Keep(record);
    };
    Sender.StatusTimer.start();
    return CNC->Connected();
  }

  QString HistoryFile() const { return Dir.filePath("velmora-history.db"); }
  QString ProgramFile() const { return Dir.filePath("part.gcode"); }

  void Load(const QByteArray& program) {
    QFile file(ProgramFile());
    if (file.open(QIODevice::WriteOnly)) file.write(program);
    file.close();
    Sender.LoadProgram(file.fileName());
  }

  bool Ended() const {
    return !Raised.empty() && Raised.back().Ending != TRunRecord::TEnding::Running;
  }

  // What a history opened anew on the file reads.
  std::vector<TRunRecord> Kept() const { return TRunHistory(HistoryFile()).Runs(); }

  TSimPty Sim;
  QTemporaryDir Dir;
  std::unique_ptr<TSerialComPort> Port;
  std::unique_ptr<TCNC> CNC;
  TGCodeSender Sender;
  std::unique_ptr<TRunHistory> History;
  std::vector<TRunRecord> Raised;
  QStringList Problems;
  bool RestWhenFinished = false;
};

#define START_RIG(rig)                                                          \
  QVERIFY((rig).Start());                                                       \
  QTRY_VERIFY_WITH_TIMEOUT(!(rig).CNC->Version.isEmpty(), Timeout);             \
  QTRY_COMPARE_WITH_TIMEOUT((rig).CNC->State, QStringLiteral("Idle"), Timeout); \
  QTRY_VERIFY_WITH_TIMEOUT((rig).CNC->PendingCommands.empty(), Timeout)

// Program lines (no commands of the sender's own) the simulator took.
QStringList ProgramLinesTaken(TGrblSim& model) {
  QStringList lines;
  for (const QString& line : model.LinesReceived())
    if (!line.startsWith(QLatin1String("G4")) && !line.startsWith(QLatin1String("G92")))
      lines << line;
  return lines;
}

}  // namespace

class TestHistorySim : public QObject {
  Q_OBJECT

 private slots:
  // A whole run with a tool change and a feed override: kept after the
  // tool change and again, finished, once the machine stands.
  void finishedRunIsKeptWithItsFileToolsAndOverrides() {
    THistoryRig rig(20);
    START_RIG(rig);
    QByteArray program = Moves(150) + "T1\n" + Moves(150);
    rig.Load(program);
    rig.Sim.Model().ClearLinesReceived();
    // The overrides in force before the run, as the controller reports them.
    QTRY_COMPARE_WITH_TIMEOUT(rig.CNC->Overrides.X, 100.0, Timeout);
    rig.Sender.OnToolChangeRequest = [&](const QString&) {
      // Kept so far: nothing of this run yet.
      return rig.Kept().empty();
    };
    rig.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.CurrentLine > 20, Timeout);
    rig.Sender.FeedOverrideStep(2);  // +10 %
    QTRY_VERIFY_WITH_TIMEOUT(rig.Ended(), Timeout);
    QCOMPARE(rig.Raised.size(), size_t(2));
    QCOMPARE(rig.Raised[0].Ending, TRunRecord::TEnding::Running);
    QVERIFY(rig.RestWhenFinished);
    QCOMPARE(ProgramLinesTaken(rig.Sim.Model()).size(), 301);

    const std::vector<TRunRecord> kept = rig.Kept();
    QCOMPARE(kept.size(), size_t(1));
    const TRunRecord& run = kept[0];
    QCOMPARE(run.FileName, QFileInfo(rig.ProgramFile()).absoluteFilePath());
    QCOMPARE(run.FileSize, qint64(program.size()));
    QCOMPARE(run.Checksum, QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex());
    QCOMPARE(run.FirstLine, QStringLiteral("0"));
    QCOMPARE(run.LastLine, QStringLiteral("300"));
    QCOMPARE(run.Ending, TRunRecord::TEnding::Finished);
    QCOMPARE(run.ToolChanges, QStringList{QStringLiteral("T1")});
    QCOMPARE(run.FeedMin, 100);
    QCOMPARE(run.FeedMax, 110);
    QCOMPARE(run.RapidMin, 100);
    QVERIFY(run.EstimateMs && *run.EstimateMs > 0);
    QVERIFY(run.Start.isValid() && run.End >= run.Start);
    QCOMPARE(run.ActualMs, run.Start.msecsTo(run.End));
    QVERIFY(rig.Problems.isEmpty());
  }

  // Runs that end otherwise: each kept once, with how it ended.
  void endedRunIsKeptWithHowItEnded_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("ending");
    QTest::addRow("stopped by the operator") << "stop" << int(TRunRecord::TEnding::Stopped);
    QTest::addRow("error") << "error" << int(TRunRecord::TEnding::Failed);
    QTest::addRow("connection lost") << "drop" << int(TRunRecord::TEnding::ConnectionLost);
  }
  void endedRunIsKeptWithHowItEnded() {
    QFETCH(QString, how);
    QFETCH(int, ending);
    THistoryRig rig(1);
    START_RIG(rig);
    // In the error's case line 100 is a command the controller does not
    // know (error:20).
    const bool error = how == QLatin1String("error");
    rig.Load(Moves(100) + (error ? "M100\n" : "G1 X2 Z-2\n") + Moves(2000));
    rig.Sim.Model().ClearLinesReceived();
    rig.Sender.RunProgram();
    if (!error) QTRY_VERIFY_WITH_TIMEOUT(rig.Sender.CurrentLine > 150, Timeout);
    if (how == QLatin1String("stop")) rig.Sender.StopAfterHold();
    if (how == QLatin1String("drop")) rig.Sim.DropPort();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Ended(), Timeout);
    const std::vector<TRunRecord> kept = rig.Kept();
    QCOMPARE(kept.size(), size_t(1));
    const TRunRecord& run = kept[0];
    QCOMPARE(int(run.Ending), ending);
    TRunRecord raised = rig.Raised.back();
    raised.RunId = 0;  // the sender's number, not kept
    QCOMPARE(run, raised);
    const qsizetype taken = ProgramLinesTaken(rig.Sim.Model()).size();
    if (error) {
      QCOMPARE(run.LastLine, QStringLiteral("100"));
      QVERIFY2(run.EndText.contains(QLatin1String("error:20")), qPrintable(run.EndText));
    } else {
      // The last line answered is one the controller took.
      QVERIFY(!run.LastLine.isEmpty() && run.LastLine.toInt() < taken);
    }
    if (how == QLatin1String("stop"))
      QVERIFY2(run.EndText.contains(QStringLiteral("AT LINE %1").arg(run.LastLine)),
               qPrintable(run.EndText));
  }
};

QTEST_GUILESS_MAIN(TestHistorySim)
#include "tst_history_sim.moc"

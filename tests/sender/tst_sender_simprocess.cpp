// The sender, the real link and the real serial port against velmora-sim
// running as a process of its own, which can be stopped (SIGSTOP) and
// killed (SIGKILL) as a hung or unplugged controller would be.
#include <signal.h>
#include <QProcess>
#include <QtTest>

#include "cnc.h"
#include "gcodesender.h"
#include "serialcomport.h"

namespace {

constexpr int Timeout = 60000;

// velmora-sim started with options; the first line it prints is the slave's
// path; "stats" on its standard input prints its own counters.
struct TSimProcess {
  QProcess Process;
  QString SlavePath;

  bool Start(const QStringList& options) {
    Process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-sim"),
                  options + QStringList{QStringLiteral("--quiet")});
    if (!Process.waitForStarted()) return false;
    QElapsedTimer clock;
    clock.start();
    while (!Process.canReadLine() && clock.elapsed() < 10000) Process.waitForReadyRead(100);
    SlavePath = QString::fromLocal8Bit(Process.readLine()).trimmed();
    return SlavePath.startsWith(QStringLiteral("/dev/"));
  }
  void Signal(int signal) { ::kill(pid_t(Process.processId()), signal); }
  // The simulator's count of lines it took from its receive buffer.
  qint64 LinesTaken() {
    Process.write("stats\n");
    QElapsedTimer clock;
    clock.start();
    while (!Process.canReadLine() && clock.elapsed() < 10000) Process.waitForReadyRead(100);
    const QString stats = QString::fromLocal8Bit(Process.readLine());
    return stats.section(QStringLiteral("lines="), 1).section(u' ', 0, 0).toLongLong();
  }
  ~TSimProcess() {
    Signal(SIGCONT);
    Process.kill();
    Process.waitForFinished(10000);
  }
};

// The link and a wired sender on a port, with the status poll running.
struct TPanelSide {
  explicit TPanelSide(const QString& port) {
    TComPortSettings settings;
    settings.Port = port;
    Port = std::make_unique<TSerialComPort>(settings);
    CNC = std::make_unique<TCNC>(Port.get());
    CNC->LoadSettingDescriptions(QStringLiteral("grbl_settings.txt"));
    Sender.CNC = CNC.get();
    Sender.ConnectLink();
    Sender.OnSenderStatusChange = [this] { Statuses << Sender.Status; };
    Sender.StatusTimer.start();
  }
  bool Ready() const {
    return !CNC->Version.isEmpty() && CNC->State == QLatin1String("Idle") &&
           CNC->PendingCommands.empty();
  }
  void Load(const QByteArray& program) {
    QFile file(Dir.filePath(QStringLiteral("program.nc")));
    if (file.open(QIODevice::WriteOnly)) file.write(program);
    file.close();
    Sender.LoadProgram(file.fileName());
  }
  int Count(const QString& part) const { return int(Sender.Messages.All().filter(part).size()); }

  QTemporaryDir Dir;
  std::unique_ptr<TSerialComPort> Port;
  std::unique_ptr<TCNC> CNC;
  TGCodeSender Sender;
  QList<TGCodeSenderStatus> Statuses;
};

QByteArray Moves(int count) {
  QByteArray program = "G1 X-1 Z-1 F600\n";
  for (int i = 0; i < count; ++i) program += i % 2 ? "G1 X-1 Z-1\n" : "G1 X-2 Z-2\n";
  return program;
}

}  // namespace

class TestSenderSimProcess : public QObject {
  Q_OBJECT

 private slots:
  // The controller stops (SIGSTOP) in the middle of a run: within about
  // 2 s the sender says once that it is not answering, and once that it
  // answers again after SIGCONT; the run is not stopped for it and ends
  // with every line answered.
  void silentControllerIsNamedAndTheRunGoesOn() {
    TSimProcess sim;
    QVERIFY(sim.Start({QStringLiteral("--time-factor"), QStringLiteral("20")}));
    TPanelSide panel(sim.SlavePath);
    QTRY_VERIFY_WITH_TIMEOUT(panel.Ready(), Timeout);
    panel.Load(Moves(60));
    panel.Sender.RunProgram();
    sim.Signal(SIGSTOP);
    const QString silent =
        QStringLiteral("GSENDER: CONTROLLER NOT ANSWERING ON %1").arg(sim.SlavePath);
    QTRY_COMPARE_WITH_TIMEOUT(panel.Count(silent), 1, Timeout);
    QVERIFY(panel.Sender.ControllerSilent());
    QCOMPARE(panel.Sender.Status, gcsRun);
    sim.Signal(SIGCONT);
    QTRY_COMPARE_WITH_TIMEOUT(
        panel.Count(QStringLiteral("GSENDER: CONTROLLER ANSWERING AGAIN ON %1").arg(sim.SlavePath)),
        1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(panel.Sender.Status == gcsFinish && panel.CNC->PendingCommands.empty(),
                             Timeout);
    for (const TGCodeLine& line : panel.Sender.Lines) QVERIFY(line.ResponseIsOk());
    QCOMPARE(panel.Count(silent), 1);
    QCOMPARE(panel.Statuses, QList<TGCodeSenderStatus>({gcsRun, gcsFinish}));
  }

  // The controller is killed in the middle of a run and a new one starts on
  // the same link path (the old one's link is left dangling by SIGKILL): the
  // link opens the port again by itself, the new controller is greeted and
  // asked for its settings, the old run is not carried on, and a new run
  // goes through to its end on the new controller.
  void killedControllerReplacedOnTheSameLink() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("sim.tty"));
    auto first = std::make_unique<TSimProcess>();
    QVERIFY(first->Start(
        {QStringLiteral("--link"), link, QStringLiteral("--time-factor"), QStringLiteral("2")}));
    TPanelSide panel(link);
    QTRY_VERIFY_WITH_TIMEOUT(panel.Ready(), Timeout);
    panel.Load(Moves(300));
    panel.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(panel.Sender.CurrentLine > 20, Timeout);
    first->Signal(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(panel.CNC->ConnectionLost, Timeout);
    QCOMPARE(panel.Sender.Status, gcsStop);
    QCOMPARE(panel.Count(
                 QStringLiteral("Connection to the controller lost: %1: device removed").arg(link)),
             1);
    first.reset();

    TSimProcess second;
    QVERIFY(second.Start(
        {QStringLiteral("--link"), link, QStringLiteral("--time-factor"), QStringLiteral("100")}));
    QTRY_COMPARE_WITH_TIMEOUT(
        panel.Count(
            QStringLiteral("GSENDER: CONTROLLER BACK ON %1, THE RUN STOPPED AT LINE").arg(link)),
        1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(panel.Ready(), Timeout);
    // The new controller's settings were read.
    QVERIFY(!panel.CNC->GetSettingValue(QStringLiteral("110")).isEmpty());
    // Continue, as a hold notice would answer, carries nothing on: once
    // the reports to the requests sent after it are in, the simulator has
    // taken nothing but the link's own "$$" and "$I".
    panel.Sender.CycleStart();
    int reports = 0;
    panel.Sender.OnStatusUpdate = [&reports](const QString&) { ++reports; };
    QTRY_VERIFY_WITH_TIMEOUT(reports >= 3, Timeout);
    const qint64 asked = second.LinesTaken();
    QVERIFY2(asked >= 2 && asked <= 3, qPrintable(QString::number(asked)));
    QCOMPARE(panel.Sender.Status, gcsStop);

    panel.Sender.RunProgram();
    QTRY_VERIFY_WITH_TIMEOUT(panel.Sender.Status == gcsFinish && panel.CNC->PendingCommands.empty(),
                             Timeout);
    for (const TGCodeLine& line : panel.Sender.Lines) QVERIFY(line.ResponseIsOk());
    QCOMPARE(second.LinesTaken(), asked + panel.Sender.LineCount());
  }
};

QTEST_GUILESS_MAIN(TestSenderSimProcess)
#include "tst_sender_simprocess.moc"

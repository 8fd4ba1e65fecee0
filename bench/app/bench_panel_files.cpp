// What hostile data files cost the panel, each load in a child process of its
// own (this program started again with --child), so that the peak memory it
// reports is its own:
// - a 200 MB program loaded through the main screen's load command: the time
//   until it is in force, the peak resident memory it adds (VmHWM after the
//   load minus VmRSS before) and the longest time the user-interface thread
//   did not get back to its event loop while it loaded (the longest stall,
//   seen by a 1 ms timer): on the clock, and in the processor time the
//   thread used meanwhile, which other work on a busy machine does not
//   lengthen; beside them the same two for the panel standing idle, and
//   the longest in processor time for steps of 8 ms of pure computing (on
//   a virtual machine a step the host holds back counts as the thread's
//   processor time: this is the machine's share);
// - a tool file of 200,000 tools on the six installed pictures, read as the
//   start-up reads it: the time and the peak memory it adds;
// - a 50 MB velmora.ini: the panel's start (every window made and the main
//   screen shown) and its Close command after one setting changed.
// Every figure is the best of the runs. Prints name = value lines. Run a
// Release build from build/bin (the data files are read from there), with
// QT_QPA_PLATFORM=offscreen when there is no display.
// Options: --program-mb N (200), --tools N (200000), --ini-mb N (50), --runs N (3).
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "benchfigures.h"
#include "comport.h"
#include "frmmain.h"
#include "gcodesender.h"
#include "panelpictures.h"
#include "panelwindows.h"

namespace {

// Processor time this thread has used, in nanoseconds.
qint64 ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest time between two turns of the event loop, on the clock and in
// the thread's processor time, seen by a 1 ms timer from Start on.
class TStallWatch {
 public:
  TStallWatch() {
    Turns.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Turns, &QTimer::timeout, &Turns, [this] { Turn(); });
  }
  void Start() {
    Clock.start();
    LastClock = 0;
    LastCpu = ThreadCpuNs();
    LongestClock = LongestCpu = 0;
    Turns.start(1);
  }
  // Also counts the time since the last turn, for work the caller just did.
  void Turn() {
    const qint64 now = Clock.nsecsElapsed(), cpu = ThreadCpuNs();
    LongestClock = std::max(LongestClock, now - LastClock);
    LongestCpu = std::max(LongestCpu, cpu - LastCpu);
    LastClock = now;
    LastCpu = cpu;
  }
  double Seconds() const { return Clock.nsecsElapsed() / 1e9; }
  qint64 LongestClock = 0, LongestCpu = 0;

 private:
  QTimer Turns;
  QElapsedTimer Clock;
  qint64 LastClock = 0, LastCpu = 0;
};

// A controller that stands idle: it greets once, reports Idle to every
// status request and acknowledges every line, so the panel is as quiet as
// on a machine that waits for work.
class TIdleControllerPort : public TComPort {
 public:
  bool Open() override {
    Answer("Grbl 1.1h ['$' for help]\r\n");
    return true;
  }
  void Close() override {}
  bool Connected() const override { return true; }
  QString Name() const override { return QStringLiteral("idle0"); }
  qint64 Write(const QByteArray& data) override {
    for (const char c : data) {
      if (c == '?') Answer("<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
      if (c == '\n') Answer("ok\r\n");
    }
    return data.size();
  }
  QByteArray ReadAll() override { return std::exchange(Waiting, {}); }
  qint64 BytesWaiting() const override { return Waiting.size(); }
  QByteArray Peek() const override { return Waiting; }

 private:
  // Delivered from the event loop, as a port's receive event is.
  void Answer(const QByteArray& text) {
    Waiting += text;
    QTimer::singleShot(0, [this] {
      if (OnRxChar && !Waiting.isEmpty()) OnRxChar();
    });
  }
  QByteArray Waiting;
};

std::unique_ptr<TPanelWindows> MakePanel(const QString& folder) {
  auto windows = std::make_unique<TPanelWindows>(folder, std::make_unique<TIdleControllerPort>());
  windows->frmMain->show();
  QApplication::processEvents();
  return windows;
}

// ---- Children: each prints its figures on one line.

int LoadProgram(const QString& file) {
  QTemporaryDir folder;
  const auto windows = MakePanel(folder.path());
  TfrmMain* main = windows->frmMain.get();
  TStallWatch watch;
  // The panel standing idle for three seconds, after one in which it
  // settles (its first drawing, the controller's greeting).
  for (const double seconds : {1.0, 3.0}) {
    watch.Start();
    while (watch.Seconds() < seconds) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  const qint64 idleClock = watch.LongestClock, idleCpu = watch.LongestCpu;
  // The machine's share when the thread is busy: three seconds of steps
  // of 8 ms of pure computing, as the load's steps are.
  watch.Start();
  QTimer busy;
  volatile quint64 sum = 0;
  QObject::connect(&busy, &QTimer::timeout, &busy, [&] {
    const qint64 until = ThreadCpuNs() + 8000000;
    while (ThreadCpuNs() < until) sum = sum + 1;
  });
  busy.start(0);
  while (watch.Seconds() < 3) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  busy.stop();
  const qint64 busyCpu = watch.LongestCpu;

  const qint64 rssBefore = StatusKb("VmRSS:");
  watch.Start();
  main->LoadGCodeFile(file);
  watch.Turn();
  while (main->GCodeSender->FileName != file)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  watch.Turn();
  std::printf("%.9f %lld %.6f %.6f %.6f %.6f %.6f %lld\n", watch.Seconds(),
              (StatusKb("VmHWM:") - rssBefore) * 1024LL, watch.LongestClock / 1e6,
              watch.LongestCpu / 1e6, idleClock / 1e6, idleCpu / 1e6, busyCpu / 1e6,
              (long long)main->GCodeSender->LineCount());
  return 0;
}

int LoadTools(const QString& file) {
  TGCodeSender sender;
  sender.ToolPictureFolder = QFileInfo(file).path() + QStringLiteral("/toolpic/");
  const qint64 rssBefore = StatusKb("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  sender.LoadTools(file);
  const double seconds = clock.nsecsElapsed() / 1e9;
  std::printf("%.9f %lld %lld\n", seconds, (StatusKb("VmHWM:") - rssBefore) * 1024LL,
              (long long)sender.Tools.size());
  return 0;
}

int StartAndClose(const QString& iniFile) {
  QTemporaryDir folder;
  if (!QFile::copy(iniFile, folder.filePath(QStringLiteral("velmora.ini")))) return 1;
  const qint64 rssBefore = StatusKb("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  const auto windows = MakePanel(folder.path());
  const double start = clock.nsecsElapsed() / 1e9;
  TfrmMain* main = windows->frmMain.get();
  main->StatusBlend = 99;
  clock.restart();
  if (!main->WriteSettings()) return 1;
  const double close = clock.nsecsElapsed() / 1e9;
  std::printf("%.9f %.9f %lld\n", start, close, (StatusKb("VmHWM:") - rssBefore) * 1024LL);
  return 0;
}

// ---- The files

QString WriteProgram(const QTemporaryDir& dir, qint64 megabytes) {
  const QString path = dir.filePath(QStringLiteral("long.gcode"));
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  QByteArray block;
  char line[64];
  for (qint64 i = 0, written = 0; written < megabytes << 20; ++i) {
    const int x = 10000 + int(i * 37 % 9000), z = 1000 + int(i * 53 % 8000);
    block += QByteArray(line, std::snprintf(line, sizeof line, "G1 X%d.%03d Z-%d.%03d F200\r\n",
                                            x / 1000, x % 1000, z / 1000, z % 1000));
    if (block.size() >= (1 << 20)) {
      written += out.write(block);
      block.clear();
    }
  }
  return path;
}

QString WriteTools(const QTemporaryDir& dir, int count) {
  QDir(dir.path()).mkdir(QStringLiteral("toolpic"));
  const QStringList pictures = QDir(QStringLiteral("toolpic")).entryList(QDir::Files);
  for (const QString& name : pictures)
    QFile::copy(QStringLiteral("toolpic/") + name, dir.filePath(QStringLiteral("toolpic/") + name));
  const QString path = dir.filePath(QStringLiteral("grbl_tools.txt"));
  QFile out(path);
  if (pictures.isEmpty() || !out.open(QIODevice::WriteOnly)) return {};
  QByteArray text;
  for (int i = 0; i < count; ++i)
    text += QStringLiteral("T%1|Tool %1 of the shop|%2,0.000,-%3|%4\r\n")
                .arg(i)
                .arg(i % 1000 * 0.001, 0, 'f', 3)
                .arg(i % 700 * 0.01, 0, 'f', 3)
                .arg(pictures[i % pictures.size()])
                .toLatin1();
  out.write(text);
  return path;
}

// The panel's sections, then a history of files opened that has grown to
// the size asked for, with [Main] last of all.
QString WriteIni(const QTemporaryDir& dir, qint64 megabytes) {
  const QString path = dir.filePath(QStringLiteral("big.ini"));
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(
      "[ComPort]\r\nPort=quiet0\r\nBaudRate=115200\r\n[Terminal]\r\nLeft=10\r\nTop=20\r\n"
      "[Jog]\r\nJogFeedPercent=40\r\n[History]\r\n");
  QByteArray block;
  for (qint64 i = 0, written = 0; written < megabytes << 20; ++i) {
    block += "File" + QByteArray::number(i) + "=/srv/programs/customer " +
             QByteArray::number(i % 977) + "/part " + QByteArray::number(i) + ".gcode\r\n";
    if (block.size() >= (1 << 20)) {
      written += out.write(block);
      block.clear();
    }
  }
  out.write(block);
  out.write("[Main]\r\nTheme=MetroUI (internal)\r\nStatusBlend=200\r\nKillAlarmEnabled=1\r\n");
  return path;
}

QList<QByteArray> RunChild(const QStringList& arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + arguments);
  if (!child.waitForFinished(-1) || child.exitCode() != 0) return {};
  return child.readAllStandardOutput().trimmed().split(' ');
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  RegisterPanelFonts();
  const QStringList args = app.arguments();
  if (args.size() == 4 && args[1] == QLatin1String("--child")) {
    if (args[2] == QLatin1String("program")) return LoadProgram(args[3]);
    if (args[2] == QLatin1String("tools")) return LoadTools(args[3]);
    return StartAndClose(args[3]);
  }
  qint64 programMb = 200, tools = 200000, iniMb = 50, runs = 3;
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--program-mb")) programMb = args[i + 1].toLongLong();
    if (args[i] == QLatin1String("--tools")) tools = args[i + 1].toLongLong();
    if (args[i] == QLatin1String("--ini-mb")) iniMb = args[i + 1].toLongLong();
    if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toLongLong();
  }
  QTemporaryDir dir;

  const QString program = WriteProgram(dir, programMb);
  double seconds = 1e30, peak = 1e30, lines = 0;
  double stall = 1e30, stallCpu = 1e30, idle = 1e30, idleCpu = 1e30, busyCpu = 1e30;
  for (int run = 0; run < runs; ++run) {
    const QList<QByteArray> f = RunChild({QStringLiteral("program"), program});
    if (f.size() != 8) return 1;
    seconds = std::min(seconds, f[0].toDouble());
    peak = std::min(peak, f[1].toDouble());
    stall = std::min(stall, f[2].toDouble());
    stallCpu = std::min(stallCpu, f[3].toDouble());
    idle = std::min(idle, f[4].toDouble());
    idleCpu = std::min(idleCpu, f[5].toDouble());
    busyCpu = std::min(busyCpu, f[6].toDouble());
    lines = f[7].toDouble();
  }
  Print("program_bytes", double(QFileInfo(program).size()));
  Print("program_lines", lines);
  Print("program_load_seconds", seconds);
  Print("program_load_peak_bytes", peak);
  Print("program_load_longest_ui_stall_ms", stall);
  Print("program_load_longest_ui_stall_cpu_ms", stallCpu);
  Print("idle_panel_longest_ui_stall_ms", idle);
  Print("idle_panel_longest_ui_stall_cpu_ms", idleCpu);
  Print("busy_8ms_steps_longest_ui_stall_cpu_ms", busyCpu);
  QFile::remove(program);

  const QString toolFile = WriteTools(dir, int(tools));
  double toolCount = 0;
  seconds = peak = 1e30;
  for (int run = 0; run < runs; ++run) {
    const QList<QByteArray> f = RunChild({QStringLiteral("tools"), toolFile});
    if (f.size() != 3) return 1;
    seconds = std::min(seconds, f[0].toDouble());
    peak = std::min(peak, f[1].toDouble());
    toolCount = f[2].toDouble();
  }
  Print("tools_count", toolCount);
  Print("tools_load_seconds", seconds);
  Print("tools_load_peak_bytes", peak);

  const QString ini = WriteIni(dir, iniMb);
  double start = 1e30, close = 1e30;
  peak = 1e30;
  for (int run = 0; run < runs; ++run) {
    const QList<QByteArray> f = RunChild({QStringLiteral("ini"), ini});
    if (f.size() != 3) return 1;
    start = std::min(start, f[0].toDouble());
    close = std::min(close, f[1].toDouble());
    peak = std::min(peak, f[2].toDouble());
  }
  Print("ini_bytes", double(QFileInfo(ini).size()));
  Print("ini_start_seconds", start);
  Print("ini_close_seconds", close);
  Print("ini_start_and_close_peak_bytes", peak);
  return lines > 0 && toolCount == double(tools) ? 0 : 1;
}

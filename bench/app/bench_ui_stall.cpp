// How the user-interface thread keeps up during a run: a program of 20,000
// short segments streamed through the whole panel to velmora-sim, a process
// of its own at real time and at the serial line's pace, with the G-code
// view, the toolpath view and the terminal open. The segments are short
// enough that the machine runs about 400 of them a second (measured by the
// simulator's own count of lines taken). Prints the longest time the thread
// spent on one event without returning to its event loop, how many events
// took over 8 and over 16 ms, the share of one core the thread used during
// the run, and the slowest kinds of event by receiver.
// Run from the build's bin folder (velmora-sim and the panel's data files).
//   bench_ui_stall [--lines N] [--slowest N] [--core N]
// --core names the core the user-interface thread is kept on (where it
// started by default), so that an X server can be kept on it too.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "benchfigures.h"
#include "cnc.h"
#include "frmgcodeview.h"
#include "frmmain.h"
#include "gcodesender.h"
#include "panelwindows.h"
#include "simprocess.h"

namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

qint64 NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Keeps the calling thread on one core.
void StayOn(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The pauses of the core the user-interface thread runs on (a virtual
// machine whose host stops it, other work on it): a thread of its own on
// the same core that asks to wake every millisecond notes each time it woke
// over 4 ms late. Being woken it takes the core from the busy user-interface
// thread at once, so an event's time less the pauses within it is the time
// the panel's code took.
class TPauseWatch {
 public:
  explicit TPauseWatch(int core) : Core(core), Thread([this] { Watch(); }) {}
  ~TPauseWatch() {
    Stop = true;
    Thread.join();
  }
  double PausedMs(qint64 fromNs, qint64 toNs) {
    std::lock_guard lock(Mutex);
    qint64 paused = 0;
    for (const auto& [start, end] : Pauses)
      paused += std::max<qint64>(0, std::min(end, toNs) - std::max(start, fromNs));
    return double(paused) / 1e6;
  }
  qsizetype Count(qint64 fromNs, qint64 toNs) {
    std::lock_guard lock(Mutex);
    return std::count_if(Pauses.begin(), Pauses.end(), [&](const auto& pause) {
      return pause.second > fromNs && pause.first < toNs;
    });
  }

 private:
  void Watch() {
    StayOn(Core);
    qint64 last = NowNs();
    while (!Stop) {
      const timespec millisecond{0, 1000000};
      clock_nanosleep(CLOCK_MONOTONIC, 0, &millisecond, nullptr);
      const qint64 now = NowNs();
      if (now - last > 5000000) {
        std::lock_guard lock(Mutex);
        Pauses.emplace_back(last + 1000000, now);
      }
      last = now;
    }
  }
  const int Core;
  std::atomic<bool> Stop = false;
  std::mutex Mutex;
  std::vector<std::pair<qint64, qint64>> Pauses;
  std::thread Thread;  // last: starts once the rest is made
};

struct TEventKind {
  int Count = 0;
  double LongestMs = 0;  // less the machine's pauses
  double LongestRawMs = 0;
  double TotalMs = 0;
};

// Times every event handed out from the event loop (nested ones count in
// the outermost), by the receiver's class and the event's type.
class TTimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (Depth++ > 0 || !Measuring) {
      const bool handled = QApplication::notify(receiver, event);
      --Depth;
      return handled;
    }
    const QEvent::Type type = event->type();  // the event may be gone afterwards
    QByteArray kind = receiver->metaObject()->className();
    if (!receiver->objectName().isEmpty()) kind += " " + receiver->objectName().toLatin1();
    // A timer or a notifier by the object it works for.
    if (receiver->objectName().isEmpty() && receiver->parent())
      kind += QByteArray(" of ") + receiver->parent()->metaObject()->className() + " " +
              receiver->parent()->objectName().toLatin1();
    const qint64 start = NowNs();
    const bool handled = QApplication::notify(receiver, event);
    const qint64 end = NowNs();
    --Depth;
    kind += QByteArray("/") + QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    const double ms = double(end - start) / 1e6;
    TEventKind& entry = Kinds[kind];
    ++entry.Count;
    entry.TotalMs += ms;
    entry.LongestRawMs = std::max(entry.LongestRawMs, ms);
    if (ms > 8)
      Long.push_back({start, end, kind});
    else
      entry.LongestMs = std::max(entry.LongestMs, ms);
    return handled;
  }
  struct TLongEvent {
    qint64 StartNs;
    qint64 EndNs;
    QByteArray Kind;
  };
  int Depth = 0;
  bool Measuring = false;
  std::vector<TLongEvent> Long;  // the events over 8 ms
  std::map<QByteArray, TEventKind> Kinds;
};

// Runs the event loop until `done`, asked every 20 ms, without spinning:
// the thread sleeps while no event comes.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QEventLoop loop;
  QTimer check;
  bool met = done();
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) met = true;
    if (met) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  check.start(20);
  if (!met) loop.exec();
  return met;
}

// Passes of collinear segments along Z (0.02 mm) rising in X (one step of
// 0.004 mm), back and forth: the planner runs them at the feed's full speed,
// 500 mm/min being 408 segments a second.
QByteArray Program(int lines) {
  constexpr int PerPass = 1000;
  QByteArray program = "G21 G90 G1 F500\n";
  for (int i = 0; i < lines - 1; ++i) {
    const int pass = i / PerPass;
    const int inPass = i % PerPass + 1;
    const double z = pass % 2 == 0 ? -0.02 * inPass : -0.02 * (PerPass - inPass);
    const double x = 0.004 * (i + 1);
    program += "G1 X" + QByteArray::number(x, 'f', 3) + " Z" + QByteArray::number(z, 'f', 3) + "\n";
  }
  return program;
}

int Argument(const QStringList& arguments, const QString& name, int fallback) {
  const qsizetype at = arguments.indexOf(name);
  return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  TTimedApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const int lines = Argument(arguments, QStringLiteral("--lines"), 20000);
  const int slowest = Argument(arguments, QStringLiteral("--slowest"), 8);

  // Motion in real time; the stock build, but for an acceleration of
  // 200 mm/s² (stock 10) on X and Z: at 10 mm/s² the look-ahead over 15
  // blocks of 0.02 mm allows no more than about 2.5 mm/s (120 lines a second).
  TSimProcess sim;
  if (!sim.Start({QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--set"),
                  QStringLiteral("120=200"), QStringLiteral("--set"), QStringLiteral("122=200")})) {
    std::fprintf(stderr, "velmora-sim did not start\n");
    return 1;
  }
  QTemporaryDir folder;
  QFile ini(folder.filePath(QStringLiteral("velmora.ini")));
  QFile file(folder.filePath(QStringLiteral("example.gcode")));
  if (!ini.open(QIODevice::WriteOnly) || !file.open(QIODevice::WriteOnly)) return 1;
  ini.write(
      QStringLiteral("[ComPort]\r\nPort=%1\r\nBaudRate=115200\r\n").arg(sim.SlavePath).toLatin1());
  ini.close();
  file.write(Program(lines));
  file.close();

  auto windows = std::make_unique<TPanelWindows>(folder.path());
  TfrmMain* main = windows->frmMain.get();
  if (main->Terminated) return 1;
  main->show();
  TGCodeSender& sender = *main->GCodeSender;
  if (!WaitFor(
          [&] {
            return main->CNC->State == QLatin1String("Idle") && !main->CNC->Version.isEmpty() &&
                   sender.LineCount() == lines;
          },
          60000))
    return 1;
  main->btnGCodeEditClick();
  main->frmGCodeView->btnToolpathClick();
  main->btnTermClick();
  WaitFor([] { return false; }, 500);  // the views drawn once

  const qint64 takenBefore = sim.LinesTaken();
  // The simulator, started before, runs on any core.
  const int core = Argument(arguments, QStringLiteral("--core"), sched_getcpu());
  StayOn(core);
  TPauseWatch pauses(core);
  application.Measuring = true;
  const qint64 runStart = NowNs();
  const double cpuBefore = ThreadCpuMs();
  main->btnRunGCode->click();
  const bool finished = WaitFor(
      [&] {
        return sender.Status == gcsFinish && main->CNC->PendingCommands.empty() &&
               main->CNC->State == QLatin1String("Idle");
      },
      10 * 60000);
  const double cpu = ThreadCpuMs() - cpuBefore;
  const qint64 runEnd = NowNs();
  const double elapsed = double(runEnd - runStart) / 1e6;
  application.Measuring = false;
  if (!finished) {
    std::fprintf(stderr, "the run did not finish\n");
    return 1;
  }
  const qint64 taken = sim.LinesTaken() - takenBefore;
  windows.reset();  // the port closes before the simulator goes

  double longest = 0, longestRaw = 0;
  int over8 = 0, over16 = 0;
  for (const auto& event : application.Long) {
    const double raw = double(event.EndNs - event.StartNs) / 1e6;
    const double ms = raw - pauses.PausedMs(event.StartNs, event.EndNs);
    TEventKind& kind = application.Kinds[event.Kind];
    kind.LongestMs = std::max(kind.LongestMs, ms);
    longest = std::max(longest, ms);
    longestRaw = std::max(longestRaw, raw);
    over8 += ms > 8;
    over16 += ms > 16;
  }
  for (const auto& [name, kind] : application.Kinds)
    longestRaw = std::max(longestRaw, kind.LongestRawMs);
  for (const auto& [name, kind] : application.Kinds) longest = std::max(longest, kind.LongestMs);

  Print("ui_stall_lines", double(taken));
  Print("ui_stall_run_s", elapsed / 1000);
  Print("ui_stall_lines_per_s", double(taken) / (elapsed / 1000));
  Print("ui_stall_longest_ms", longest);
  Print("ui_stall_events_over_16ms", over16);
  Print("ui_stall_events_over_8ms", over8);
  Print("ui_stall_thread_share_percent", 100 * cpu / elapsed);
  // The same with the machine's pauses in them.
  Print("ui_stall_longest_with_pauses_ms", longestRaw);
  Print("ui_stall_machine_pauses", double(pauses.Count(runStart, runEnd)));
  Print("ui_stall_machine_paused_ms", pauses.PausedMs(runStart, runEnd));
  std::vector<std::pair<QByteArray, TEventKind>> kinds(application.Kinds.begin(),
                                                       application.Kinds.end());
  std::sort(kinds.begin(), kinds.end(),
            [](const auto& a, const auto& b) { return a.second.LongestMs > b.second.LongestMs; });
  for (size_t i = 0; i < std::min(kinds.size(), size_t(slowest)); ++i)
    std::printf(
        "ui_stall_slowest_%zu = %.3f  # %s: %d events, %.0f ms in all, longest %.3f ms "
        "with pauses\n",
        i + 1, kinds[i].second.LongestMs, kinds[i].first.constData(), kinds[i].second.Count,
        kinds[i].second.TotalMs, kinds[i].second.LongestRawMs);
  for (const auto& event : application.Long)
    std::printf(
        "# %.3f ms (%.3f with pauses) at %.2f s into the run: %s\n",
        double(event.EndNs - event.StartNs) / 1e6 - pauses.PausedMs(event.StartNs, event.EndNs),
        double(event.EndNs - event.StartNs) / 1e6, double(event.StartNs - runStart) / 1e9,
        event.Kind.constData());
  return 0;
}

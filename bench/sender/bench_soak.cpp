// Soak of the streaming path: program lines through the sender, the real
// link and the real serial port to the controller simulator over a
// pseudo-terminal, counted by the simulator itself as it takes each line
// from its receive buffer (every line carries its number as an N word):
//  1. one run of 1,000,000 lines straight through;
//  2. runs of 200,000 lines with one event in their middle: an error, an
//     alarm, a port drop (a new controller then opens on the same path and
//     the panel reconnects by itself), a soft reset, and a hold with resume.
//     A run that the event stops is followed by a fresh run of the whole
//     program on the recovered controller.
// For each run it prints lines sent, acknowledged, taken by the simulator,
// lost, duplicated and out of order, the simulator's receive-buffer
// overflows, and lost-answer or silence notices (none expected); resident
// memory at the start, middle and end of the long run and after the event
// runs. A stopped run's lines that were still in the controller when it was
// reset or unplugged are "dropped_by_event", not lost.
//
// Prints name = value lines; exits 1 when a target is missed (0 lost,
// duplicated, out of order and overflow; memory flat within 10 %). Run a
// Release build from build/bin, niced; it takes a few minutes. Options:
// --lines N (default 1000000), --event-lines N (default 200000), --smoke
// (3000 and 1000: a quick check that it keeps working, run by the test
// suite; memory is printed but not judged). With SOAK_DEBUG set
// in the environment, each run's sender messages go to stderr.

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "cnc.h"
#include "gcodesender.h"
#include "serialcomport.h"
#include "simpty.h"

namespace {

constexpr int RunTimeoutMs = 3600 * 1000;
constexpr int StepTimeoutMs = 60000;

bool g_ok = true;

void Print(const QString& name, double value) {
  std::printf("%s = %.6g\n", qPrintable(name), value);
  std::fflush(stdout);
}

bool Expect(const QString& name, double value, double expected) {
  Print(name, value);
  if (value == expected) return true;
  std::fprintf(stderr, "soak: %s is %g, expected %g\n", qPrintable(name), value, expected);
  g_ok = false;
  return false;
}

double ResidentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0;
  return fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Short moves of about 25 bytes, each line numbered: "N17 G1X10.629Z-1.901".
QByteArray Program(qint64 lines) {
  QByteArray program;
  program.reserve(lines * 26);
  char buffer[64];
  for (qint64 i = 1; i <= lines; ++i) {
    const qint64 x = 10000 + (i * 37) % 9000, z = 1000 + (i * 53) % 8000;
    std::snprintf(buffer, sizeof buffer, "N%lld G1X%lld.%03lldZ-%lld.%03lld%s\n", i, x / 1000,
                  x % 1000, z / 1000, z % 1000, i == 1 ? "F3000" : "");
    program += buffer;
  }
  return program;
}

// Spins the event loop until done() holds, calling step() on every turn;
// false after timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs, const char* what,
             const std::function<void()>& step = {}) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) {
      std::fprintf(stderr, "soak: timed out waiting for %s\n", what);
      g_ok = false;
      return false;
    }
    if (step) step();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// One run's count of the program's lines, on both sides of the line.
struct TTally {
  qint64 Sent = 0;          // program lines the link wrote
  qint64 Acknowledged = 0;  // their "ok" answers
  qint64 Taken = 0;         // distinct program lines the simulator took
  qint64 Duplicated = 0;
  qint64 OutOfOrder = 0;
  qint64 Last = 0;
  std::vector<bool> Seen;

  void Reset(qint64 lines) {
    *this = TTally();
    Seen.assign(size_t(lines) + 1, false);
  }
  void TakeLine(const char* line, qsizetype size) {
    if (size < 2 || line[0] != 'N') return;  // the link's own commands
    qint64 number = 0;
    for (qsizetype i = 1; i < size && line[i] >= '0' && line[i] <= '9'; ++i)
      number = number * 10 + (line[i] - '0');
    if (number <= 0 || number >= qint64(Seen.size())) {
      ++OutOfOrder;
      return;
    }
    if (Seen[size_t(number)]) {
      ++Duplicated;
      return;
    }
    Seen[size_t(number)] = true;
    ++Taken;
    if (number != Last + 1) ++OutOfOrder;
    Last = number;
  }
};

// The panel's side (port, link, sender with its status poll) and the
// simulator, which may be replaced by a new one on the same link path.
class TSoak {
 public:
  explicit TSoak(const QString& linkPath) {
    Options.TimeFactor = 1e6;  // motion and dwells take no time
    Options.LinkPath = linkPath;
  }

  bool Start() {
    if (!StartSim()) return false;
    TComPortSettings settings;
    settings.Port = Options.LinkPath;
    Port = std::make_unique<TSerialComPort>(settings);
    CNC = std::make_unique<TCNC>(Port.get());
    Sender.CNC = CNC.get();
    Sender.ConnectLink();
    CNC->OnSent = [this](const QString& text) {
      if (text.startsWith(u'N')) ++Tally.Sent;
      Sender.HandleSent(text);
    };
    CNC->OnOk = [this](const QString& tag, const QString& line) {
      if (!tag.contains(u'#') && ++Tally.Acknowledged == Sender.LineCount() / 2 && AtHalf)
        // Where an operator's touch would come: from the event loop.
        QTimer::singleShot(0, &Sender.StatusTimer, AtHalf);
      Sender.HandleOk(tag, line);
    };
    // The state a report gave before a reset is no news of the controller
    // after it (one reset from an alarm stays locked).
    CNC->OnLine = [this](const QString& line) {
      if (line.startsWith(QLatin1String("Grbl"))) ReportSinceGreeting = false;
      Sender.HandleLine(line);
    };
    CNC->OnStatusReport = [this](const QString& report) {
      ReportSinceGreeting = true;
      Sender.HandleStatusReport(report);
    };
    // The operator's answer to the reset notice after a limit alarm.
    Sender.OnSenderStatusChange = [this] {
      if (Sender.Status == gcsReset) ResetAsked = true;
    };
    Sender.StatusTimer.start();
    return AtRest();
  }

  bool StartSim() {
    Sim = std::make_unique<TSimPty>(Options);
    Sim->Model().OnLineTaken = [this](const char* line, qsizetype size) {
      Tally.TakeLine(line, size);
    };
    Sim->Model().OnLog = [](const QString&) {};  // fault notes; overflows are counted
    Sim->Model().SetRecordLines(false);          // its memory is this process's
    QString error;
    if (Sim->Start(&error)) return true;
    std::fprintf(stderr, "soak: simulator: %s\n", qPrintable(error));
    return false;
  }

  // Idle, greeted, version known, nothing pending or being stopped; an
  // alarm left by the event is unlocked and a reset asked for is given.
  bool AtRest() {
    return WaitFor(
        [this] {
          return CNC->Connected() && CNC->Ready && ReportSinceGreeting && !CNC->Version.isEmpty() &&
                 CNC->State == QLatin1String("Idle") && CNC->PendingCommands.empty() &&
                 !Sender.StoppingMachine() && !Sender.WaitsForReset();
        },
        StepTimeoutMs, "the controller at rest",
        [this] {
          if (ResetAsked) {
            ResetAsked = false;
            Sender.SoftReset();
          }
          if (CNC->State == QLatin1String("Alarm") && CNC->PendingCommands.empty() &&
              !Sender.StoppingMachine())
            Sender.KillAlarm();
        });
  }

  bool Load(const QString& file) { return Sender.LoadProgram(file); }

  // Runs the loaded program; atHalf is called once, from the event loop,
  // after the answer to the middle line; step on every turn of the loop
  // until it answers true. The run ends finished, or stopped.
  bool Run(const std::function<void()>& atHalf = {}, const std::function<bool()>& step = {}) {
    // A run asked for before the report of the last one's end says Idle
    // would be refused.
    if (!AtRest()) return false;
    Tally.Reset(Sender.LineCount());
    NoticesBefore = Notices();
    MessagesBefore = Sender.Messages.Count();
    OverflowBefore = Sim->Model().OverflowCount();
    AtHalf = atHalf;
    Sender.RunProgram();
    bool stepDone = !step;
    const bool finished = WaitFor(
        [this] {
          return (Sender.Status == gcsFinish && CNC->PendingCommands.empty()) ||
                 (Sender.Status != gcsRun && Sender.Status != gcsHold &&
                  Sender.Status != gcsFinish && !Sender.IsStreaming());
        },
        RunTimeoutMs, "the end of the run",
        [&] {
          if (!stepDone) stepDone = step();
        });
    AtHalf = nullptr;
    return finished;
  }

  int Notices() const {
    const QStringList all = Sender.Messages.All();
    return int(all.filter(QStringLiteral("NO ANSWER")).size() +
               all.filter(QStringLiteral("NOT ANSWERING")).size());
  }

  // Prints a run's figures under prefix. complete: every line should have
  // gone through.
  void Report(const QString& prefix, bool complete) {
    const qint64 lines = Sender.LineCount();
    if (qEnvironmentVariableIsSet("SOAK_DEBUG"))
      std::fprintf(stderr, "%s: %s\n", qPrintable(prefix),
                   qPrintable(Sender.Messages.All().mid(MessagesBefore).join(" | ")));
    Print(prefix + QStringLiteral("_lines"), double(lines));
    Print(prefix + QStringLiteral("_sent"), double(Tally.Sent));
    Print(prefix + QStringLiteral("_acknowledged"), double(Tally.Acknowledged));
    Print(prefix + QStringLiteral("_sim_taken"), double(Tally.Taken));
    if (complete) {
      Expect(prefix + QStringLiteral("_lost"), double(lines - Tally.Taken), 0);
      Expect(prefix + QStringLiteral("_unacknowledged"), double(lines - Tally.Acknowledged), 0);
    } else {
      // Taken in order, each once (below): the program's first lines.
      Print(prefix + QStringLiteral("_dropped_by_event"), double(Tally.Sent - Tally.Taken));
    }
    Expect(prefix + QStringLiteral("_duplicated"), double(Tally.Duplicated), 0);
    Expect(prefix + QStringLiteral("_out_of_order"), double(Tally.OutOfOrder), 0);
    Expect(prefix + QStringLiteral("_sim_overflow_bytes"),
           double(Sim->Model().OverflowCount() - OverflowBefore), 0);
    if (!Expect(prefix + QStringLiteral("_watch_notices"), double(Notices() - NoticesBefore), 0))
      for (const QString& message : Sender.Messages.All().mid(MessagesBefore))
        if (message.contains(QStringLiteral("ANSWER")))
          std::fprintf(stderr, "soak: %s\n", qPrintable(message));
  }

  TSimOptions Options;
  std::unique_ptr<TSimPty> Sim;
  std::unique_ptr<TSerialComPort> Port;
  std::unique_ptr<TCNC> CNC;
  TGCodeSender Sender;
  TTally Tally;
  std::function<void()> AtHalf;
  bool ResetAsked = false;
  bool ReportSinceGreeting = false;
  int NoticesBefore = 0;
  qsizetype MessagesBefore = 0;
  qint64 OverflowBefore = 0;
};

bool WriteProgram(const QString& file, qint64 lines) {
  const QByteArray program = Program(lines);
  QFile out(file);
  return out.open(QIODevice::WriteOnly) && out.write(program) == program.size();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qint64 longLines = 1000000, eventLines = 200000;
  bool smoke = false;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--lines") && i + 1 < args.size())
      longLines = args[++i].toLongLong();
    else if (args[i] == QLatin1String("--event-lines") && i + 1 < args.size())
      eventLines = args[++i].toLongLong();
    else if (args[i] == QLatin1String("--smoke"))
      longLines = 3000, eventLines = 1000, smoke = true;
  }

  QTemporaryDir dir;
  const QString longFile = dir.filePath(QStringLiteral("long.nc"));
  const QString eventFile = dir.filePath(QStringLiteral("event.nc"));
  if (!WriteProgram(longFile, longLines) || !WriteProgram(eventFile, eventLines)) return 1;

  TSoak soak(dir.filePath(QStringLiteral("sim.tty")));
  if (!soak.Start()) return 1;
  QElapsedTimer clock;
  clock.start();

  // 1. The long run, with memory at its start, middle and end.
  Print(QStringLiteral("soak_rss_before_program_mb"), ResidentMb());
  if (!soak.Load(longFile)) return 1;
  const double start = ResidentMb();
  double middle = 0;
  soak.Run([&] { middle = ResidentMb(); });
  const double end = ResidentMb();
  soak.Report(QStringLiteral("long"), true);
  Print(QStringLiteral("long_seconds"), clock.nsecsElapsed() / 1e9);
  Print(QStringLiteral("long_rss_start_mb"), start);
  Print(QStringLiteral("long_rss_middle_mb"), middle);
  Print(QStringLiteral("long_rss_end_mb"), end);
  const bool flat = middle <= start * 1.1 && end <= start * 1.1;
  // A few thousand lines move memory by the allocator's own steps (and a
  // sanitizer's quarantine): the smoke prints memory without judging it.
  if (smoke)
    Print(QStringLiteral("long_rss_flat"), flat ? 1 : 0);
  else
    Expect(QStringLiteral("long_rss_flat"), flat ? 1 : 0, 1);

  // 2. Event runs, each in the middle of its program.
  if (!soak.Load(eventFile)) return 1;
  const qint64 half = eventLines / 2;
  TGrblSim* model = &soak.Sim->Model();
  struct TEvent {
    const char* Name;
    bool StopsTheRun;
    std::function<void()> Arm;      // before the run
    std::function<void()> AtHalf;   // after the answer to the middle line
    std::function<bool()> Step;     // on every turn of the run, until it answers true
    std::function<bool()> Recover;  // after the run; false when the controller did not recover
  };
  bool holding = false;
  const std::vector<TEvent> events = {
      {"error",
       true,
       [&] { model->Faults().ErrorLine = model->LineCount() + half; },
       {},
       {},
       [&] {
         model->Faults().ErrorLine = 0;
         return soak.AtRest();
       }},
      {"alarm",
       true,
       [&] {
         model->Faults().AlarmLine = model->LineCount() + half;
         model->Faults().AlarmCode = 1;  // a hard limit: reset and unlock follow
       },
       {},
       {},
       [&] {
         model->Faults().AlarmLine = 0;
         return soak.AtRest();
       }},
      {"port_drop",
       true,
       [&] { model->Faults().DropLine = model->LineCount() + half; },
       {},
       {},
       [&] {
         // A new controller on the same path; the link finds it by itself.
         if (!soak.StartSim()) return false;
         model = &soak.Sim->Model();
         QElapsedTimer back;
         back.start();
         const bool atRest = soak.AtRest();
         Print(QStringLiteral("port_drop_reconnect_seconds"), back.nsecsElapsed() / 1e9);
         return atRest;
       }},
      {"soft_reset", true, {}, [&] { soak.Sender.SoftReset(); }, {}, [&] { return soak.AtRest(); }},
      {"hold_resume",
       false,
       {},
       [&] {
         soak.Sender.FeedHold();
         holding = true;
       },
       [&] {
         if (!holding || soak.CNC->State != QLatin1String("Hold:0")) return false;
         soak.Sender.CycleStart();
         return true;
       },
       [&] { return soak.AtRest(); }},
  };
  for (const TEvent& event : events) {
    const QString name = QString::fromLatin1(event.Name);
    if (!soak.AtRest()) return 1;
    if (event.Arm) event.Arm();
    soak.Run(event.AtHalf, event.Step);
    const bool stopped = soak.Sender.Status != gcsFinish;
    Expect(name + QStringLiteral("_stopped"), stopped ? 1 : 0, event.StopsTheRun ? 1 : 0);
    soak.Report(name, !event.StopsTheRun);
    if (!event.Recover()) return 1;
    if (!event.StopsTheRun) continue;
    soak.Run();
    Expect(name + QStringLiteral("_rerun_finished"), soak.Sender.Status == gcsFinish ? 1 : 0, 1);
    soak.Report(name + QStringLiteral("_rerun"), true);
    if (!soak.AtRest()) return 1;
  }
  Print(QStringLiteral("soak_rss_after_events_mb"), ResidentMb());
  Print(QStringLiteral("soak_seconds"), clock.nsecsElapsed() / 1e9);
  Expect(QStringLiteral("soak_targets_met"), g_ok ? 1 : 0, 1);
  return g_ok ? 0 : 1;
}

// What publishing to the shop's broker costs a run: the same program run on
// velmora-sim with no broker, with a live one, with one killed in the middle
// of the run and with one that hangs (SIGSTOP) in the middle of the run.
// Each is run several times in turn; the median counts. The subscriber that
// counts what arrives is a mosquitto_sub process, so that only the panel's
// own work is in this process (its CPU time is printed too). Prints
// name = value lines. Run from build/bin: bench_shopfloor [lines] [repeats]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "brokerprocess.h"
#include "latherig.h"
#include "machinetopics.h"

namespace {

enum class TBroker { None, Live, Killed, Hung };

struct TRun {
  qint64 Ms = 0;
  qint64 CpuMs = 0;  // this process: link, sender and publisher
  qint64 Sent = 0;
  qint64 Dropped = 0;
  qint64 PositionMessages = 0;  // what a subscriber got on position/work during the run
};

qint64 CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Lines "topic payload" that mosquitto_sub wrote for the position topic.
qint64 PositionMessages(const QString& file) {
  QFile log(file);
  if (!log.open(QIODevice::ReadOnly)) return 0;
  const QByteArray topic =
      MachineTopics::Topic(QStringLiteral("bench"), MachineTopics::WorkPos).toUtf8() + ' ';
  qint64 count = 0;
  for (const QByteArray& line : log.readAll().split('\n'))
    if (line.startsWith(topic)) ++count;
  return count;
}

// Handles events until done (sleeping between them, so that waiting costs
// no CPU time); false after ms.
bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer clock;
  clock.start();
  QTimer tick;  // wakes the wait when nothing else happens
  tick.start(50);
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

std::optional<TRun> RunOnce(TBroker mode, int lines) {
  TBrokerProcess broker;
  if (mode != TBroker::None && !broker.Start()) return std::nullopt;
  TSimProcess sim;
  if (!sim.Start({QStringLiteral("--time-factor"), QStringLiteral("50")})) return std::nullopt;
  TPanelSide panel(sim.SlavePath);
  std::unique_ptr<TStatePublisher> publisher;
  QProcess subscriber;
  const QString received = broker.Dir.filePath(QStringLiteral("received.txt"));
  if (mode != TBroker::None)
    publisher = std::make_unique<TStatePublisher>(
        TLatheRig::Settings(QStringLiteral("bench"), broker.Port), *panel.CNC, panel.Sender);
  const bool ready = WaitFor([&] {
    return panel.Ready() &&
           (!publisher || publisher->Client.LinkState() == TMqttClient::TLinkState::Connected);
  });
  if (!ready) return std::nullopt;
  panel.Load(Moves(lines));
  if (publisher) {
    subscriber.setStandardOutputFile(received);
    subscriber.start(QStringLiteral("mosquitto_sub"),
                     {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(broker.Port), QStringLiteral("-v"), QStringLiteral("-t"),
                      MachineTopics::Topic(QStringLiteral("bench"), MachineTopics::WorkPos)});
    subscriber.waitForStarted();
  }
  const qint64 cpuStart = CpuMs();
  QElapsedTimer clock;
  clock.start();
  panel.Sender.RunProgram();
  bool struck = false;
  const bool finished = WaitFor(
      [&] {
        if (!struck && mode != TBroker::None && mode != TBroker::Live &&
            panel.Sender.CurrentLine > lines / 5) {
          struck = true;
          if (mode == TBroker::Killed) broker.Kill();
          if (mode == TBroker::Hung) broker.Signal(SIGSTOP);
        }
        return panel.Sender.Status == gcsFinish && panel.CNC->PendingCommands.empty();
      },
      600000);
  if (!finished) return std::nullopt;
  TRun run;
  run.Ms = clock.elapsed();
  run.CpuMs = CpuMs() - cpuStart;
  if (publisher) {
    run.Sent = publisher->Client.Sent();
    run.Dropped = publisher->Client.Dropped();
    subscriber.terminate();
    subscriber.waitForFinished(5000);
    // The retained value sent at subscribing is not one of the run's.
    run.PositionMessages = std::max<qint64>(0, PositionMessages(received) - 1);
  }
  return run;
}

qint64 Median(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Print(const char* name, double value) {
  std::printf("%s = %.3f\n", name, value);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int lines = argc > 1 ? atoi(argv[1]) : 3000;
  const int repeats = argc > 2 ? atoi(argv[2]) : 3;
  if (TBrokerProcess::Executable().isEmpty()) {
    std::fprintf(stderr, "bench_shopfloor: mosquitto is not installed\n");
    return 1;
  }
  const std::map<TBroker, const char*> names = {{TBroker::None, "no_broker"},
                                                {TBroker::Live, "live_broker"},
                                                {TBroker::Killed, "broker_killed"},
                                                {TBroker::Hung, "broker_hung"}};
  std::map<TBroker, std::vector<TRun>> runs;
  for (int repeat = 0; repeat < repeats; ++repeat)
    for (const auto& [mode, name] : names) {
      const std::optional<TRun> run = RunOnce(mode, lines);
      if (!run) {
        std::fprintf(stderr, "bench_shopfloor: the run with %s did not finish\n", name);
        return 1;
      }
      runs[mode].push_back(*run);
    }

  std::printf("program_lines = %d\nrepeats = %d\n", lines + 1, repeats);
  std::map<TBroker, qint64> medians;
  for (const auto& [mode, name] : names) {
    std::vector<qint64> times;
    for (const TRun& run : runs[mode]) times.push_back(run.Ms);
    medians[mode] = Median(times);
    std::printf("run_ms_%s = %lld\n", name, static_cast<long long>(medians[mode]));
    std::vector<qint64> cpu;
    for (const TRun& run : runs[mode]) cpu.push_back(run.CpuMs);
    std::printf("panel_cpu_ms_%s = %lld\n", name, static_cast<long long>(Median(cpu)));
  }
  const double none = double(std::max<qint64>(1, medians[TBroker::None]));
  Print("run_time_ratio_live_to_none", double(medians[TBroker::Live]) / none);
  Print("run_time_ratio_killed_to_none", double(medians[TBroker::Killed]) / none);
  Print("run_time_ratio_hung_to_none", double(medians[TBroker::Hung]) / none);
  const TRun& live = runs[TBroker::Live].front();
  Print("live_messages_per_second",
        double(live.Sent) * 1000.0 / double(std::max<qint64>(1, live.Ms)));
  Print("live_position_messages_per_second",
        double(live.PositionMessages) * 1000.0 / double(std::max<qint64>(1, live.Ms)));
  std::printf("live_dropped = %lld\n", static_cast<long long>(live.Dropped));
  std::printf("killed_dropped = %lld\n",
              static_cast<long long>(runs[TBroker::Killed].front().Dropped));
  std::printf("hung_dropped = %lld\n", static_cast<long long>(runs[TBroker::Hung].front().Dropped));
  return 0;
}

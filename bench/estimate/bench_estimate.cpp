// How well the run-time estimate foresees the controller: a set of lathe
// programs (facing, roughing with many short segments, arcs by I/K and by R,
// long threading-like passes, a CAM program of 100,000 lines) is estimated
// with the stock settings and streamed to the controller simulator on its
// manual clock, as fast as it answers (character counting), from the first
// line to the machine standing Idle. Prints per program the estimate, the
// simulator's time and the error in percent (target: within 2 % for every
// program); then the time to estimate a program of 1,000,000 lines beside
// the time the sender takes to load it from its file (the target is judged on
// CPU time, which other work on a shared machine disturbs less).
//
// Prints name = value lines. Run a Release build from build/bin.
// Options: --cam-lines N (default 100000), --load-lines N (default
// 1000000), --step-ms S (manual clock step, default 2).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>

#include "benchfigures.h"
#include "benchprograms.h"
#include "gcodesender.h"
#include "grblsim.h"
#include "runestimator.h"

namespace {

constexpr int kRxSize = 128;

void PrintNamed(const QByteArray& name, double value) {
  Print(name.constData(), value);
}

TRunEstimate EstimateOf(const QList<QByteArray>& lines) {
  TRunEstimator estimator{TPlannerSettings{}};
  return estimator.Estimate(lines.size(), [&](qsizetype i) {
    return std::string_view(lines[i].constData(), size_t(lines[i].size()));
  });
}

// Seconds of simulated time from the first line sent to the machine at rest
// after the last; -1 when the controller refused a line.
double SimulatedRun(const QList<QByteArray>& lines, double stepMs) {
  TGrblSim sim;
  sim.SetRecordLines(false);
  sim.UseManualClock();
  std::deque<int> pending;  // sizes of the lines not yet answered
  int inFlight = 0;
  qsizetype answered = 0;
  bool refused = false;
  sim.OnOutput = [&](const QByteArray& bytes) {
    for (const QByteArray& answer : bytes.split('\n')) {
      const bool error = answer.startsWith("error:");
      if ((answer != "ok\r" && !error) || pending.empty()) continue;
      if (error)
        std::fprintf(stderr, "line %lld: %s\n", (long long)answered + 1, answer.constData());
      refused = refused || error;
      inFlight -= pending.front();
      pending.pop_front();
      ++answered;
    }
  };
  const double start = sim.SimulatedSeconds();
  qsizetype next = 0;
  while (answered < lines.size()) {
    while (next < lines.size() && inFlight + lines[next].size() + 1 <= kRxSize) {
      const QByteArray line = lines[next++] + '\n';
      pending.push_back(int(line.size()));
      inFlight += int(line.size());
      sim.Feed(line);
    }
    sim.Advance(stepMs);
  }
  while (sim.StateText() != QLatin1String("Idle") || sim.PlannerBlocks() > 0) sim.Advance(stepMs);
  return refused ? -1 : sim.SimulatedSeconds() - start;
}

bool Compare(const QByteArray& name, const QList<QByteArray>& lines, double stepMs) {
  const TRunEstimate estimate = EstimateOf(lines);
  const double actual = SimulatedRun(lines, stepMs);
  const double error = 100.0 * (estimate.Total - actual) / actual;
  PrintNamed(name + "_lines", double(lines.size()));
  PrintNamed(name + "_estimate_s", estimate.Total);
  PrintNamed(name + "_actual_s", actual);
  PrintNamed(name + "_error_percent", error);
  return actual > 0 && std::fabs(error) <= 2.0;
}

// CPU seconds of this thread: on a shared machine the wall time of either
// side depends on what else runs.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct TTimes {
  double Wall = 1e30, Cpu = 1e30;
  void Keep(const QElapsedTimer& wall, double cpuStart) {
    Wall = std::min(Wall, wall.nsecsElapsed() / 1e9);
    Cpu = std::min(Cpu, CpuSeconds() - cpuStart);
  }
};

// Loads a program of `count` lines with the sender and estimates it: seconds
// of each, wall and CPU, best of five.
bool LoadAndEstimate(int count) {
  const QList<QByteArray> lines = CamProgram(count);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("cam.nc"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    for (const QByteArray& line : lines) out.write(line + "\r\n");
  }
  TTimes load, estimate;
  double total = 0;
  for (int run = 0; run < 5; ++run) {
    TGCodeSender sender;
    QElapsedTimer wall;
    wall.start();
    double cpu = CpuSeconds();
    if (!sender.LoadProgram(file) || sender.LineCount() != count) return false;
    load.Keep(wall, cpu);
    wall.restart();
    cpu = CpuSeconds();
    TRunEstimator estimator{TPlannerSettings{}};
    const TRunEstimate result = estimator.Estimate(sender.LineCount(), [&](qsizetype i) {
      const std::string& text = sender.Lines[size_t(i)].Text;
      return std::string_view(text);
    });
    estimate.Keep(wall, cpu);
    total = result.Total;
  }
  PrintNamed("load_lines", count);
  PrintNamed("load_estimated_machine_s", total);
  PrintNamed("load_sender_seconds", load.Wall);
  PrintNamed("estimate_seconds", estimate.Wall);
  PrintNamed("estimate_to_load_ratio", estimate.Wall / load.Wall);
  PrintNamed("load_sender_cpu_seconds", load.Cpu);
  PrintNamed("estimate_cpu_seconds", estimate.Cpu);
  PrintNamed("estimate_to_load_cpu_ratio", estimate.Cpu / load.Cpu);
  return estimate.Cpu < load.Cpu;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int camLines = 100000, loadLines = 1000000;
  double stepMs = 2;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--cam-lines")) camLines = args[++i].toInt();
    if (args[i] == QLatin1String("--load-lines")) loadLines = args[++i].toInt();
    if (args[i] == QLatin1String("--step-ms")) stepMs = args[++i].toDouble();
  }
  bool ok = true;
  ok = Compare("facing", FacingProgram(), stepMs) && ok;
  ok = Compare("roughing_short_segments", ShortSegmentRoughing(), stepMs) && ok;
  ok = Compare("arcs_ik_and_r", ArcProgram(), stepMs) && ok;
  ok = Compare("threading_passes", ThreadingPasses(), stepMs) && ok;
  ok = Compare("cam", CamProgram(camLines), stepMs) && ok;
  ok = LoadAndEstimate(loadLines) && ok;
  PrintNamed("all_within_target", ok);
  return ok ? 0 : 1;
}

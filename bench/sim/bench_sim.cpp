// Speed of the controller simulator on a CAM program of 100,000 lines (lathe
// passes of short G1 segments with arcs by R and by I/K, rapids between
// passes), streamed in-process with character counting as fast as the
// simulator answers, on its own clock at each time factor: lines per second
// of wall time and of CPU time, and the machine time the program took in
// simulated time (which, divided by the factor, bounds the wall time from
// below).
//
// Prints name = value lines. Run a Release build from build/bin.
// First on the manual clock (the program's own machine time, and how fast
// the simulator computes it), then on the event loop at each time factor.
// Options: --lines N (default 100000), --factor F (repeatable; default 1000
// and 1000000), --step-ms S (manual clock step, default 5).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <deque>

#include "grblsim.h"

namespace {

constexpr int kRxSize = 128;
// Short beside the time 15 planner blocks of the shortest arc chords take.
constexpr double kManualStepMsDefault = 5;

void Print(const QByteArray& name, double value) {
  std::printf("%s = %.6g\n", name.constData(), value);
  std::fflush(stdout);
}

QByteArray Mm(double value) {
  return QByteArray::number(value, 'f', 3);
}

// Passes along Z, each a contour of 0.25 mm segments with a quarter arc by R
// and one by I/K every 40 segments; a rapid back to the start of the next.
QList<QByteArray> CamProgram(int lineCount) {
  QList<QByteArray> lines{"G21 G18 G90", "M3 S1000", "M8", "G0 X-2.000 Z1.000"};
  int pass = 0;
  while (lines.size() < lineCount) {
    const double start = -2.0 - 0.3 * (pass % 20);
    double x = start, z = 0;
    lines << "G0 X" + Mm(x) + " Z1.000"
          << "G1 Z0.000 F300";
    for (int i = 0; i < 200 && lines.size() < lineCount; ++i) {
      if (i % 40 == 20) {
        lines << "G2 X" + Mm(x - 0.5) + " Z" + Mm(z - 0.5) + " R0.5";
      } else if (i % 40 == 39) {
        lines << "G3 X" + Mm(x - 0.5) + " Z" + Mm(z - 0.5) + " I0 K-0.5";
      } else {
        z -= 0.25;
        x += (i % 7 - 3) * 0.01;
        lines << "G1 X" + Mm(x) + " Z" + Mm(z) + (i % 50 == 0 ? " F400" : "");
        continue;
      }
      x -= 0.5;
      z -= 0.5;
    }
    lines << "G0 X" + Mm(start + 1) << "G0 Z1.000";
    ++pass;
  }
  lines.resize(lineCount);
  lines.last() = "M30";
  return lines;
}

struct TRun {
  double WallSeconds = 0;
  double CpuSeconds = 0;
  double MachineSeconds = 0;
  qint64 Errors = 0;
  qint64 Blocks = 0;
  qint64 Overflow = 0;
  int MaxInFlight = 0;
};

// Streams the program with character counting. With `stepMs` the simulator
// runs on its manual clock at factor 1, advanced in steps of that many
// milliseconds with the sender answering between steps: the planner never
// starves, so the machine time is the program's own. Without it the
// simulator runs on the event loop at `factor`, where a step of the timer
// (1 ms, that is `factor` ms of machine time) can empty the planner before
// the sender is heard again, and the machine time grows with the factor.
TRun Stream(const QList<QByteArray>& lines, double factor, double stepMs = 0) {
  TRun run;
  TGrblSim sim;
  sim.SetRecordLines(false);
  sim.SetTimeFactor(factor);
  if (stepMs > 0) sim.UseManualClock();
  auto wait = [&] {
    if (stepMs > 0)
      sim.Advance(stepMs);
    else
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  std::deque<int> pending;  // sizes of the lines not yet answered
  int inFlight = 0;
  qsizetype answered = 0;
  sim.OnOutput = [&](const QByteArray& bytes) {
    for (const QByteArray& answer : bytes.split('\n')) {
      const bool error = answer.startsWith("error:");
      if ((answer != "ok\r" && !error) || pending.empty()) continue;
      run.Errors += error;
      inFlight -= pending.front();
      pending.pop_front();
      ++answered;
    }
  };
  const double simStart = sim.SimulatedSeconds();
  const qint64 blocksStart = sim.BlocksPlanned();
  const std::clock_t cpuStart = std::clock();
  // Wakes the loop below now and then even if the simulator had nothing
  // scheduled (it always has while it moves), so that it never waits forever.
  QTimer wake;
  wake.start(50);
  QElapsedTimer wall;
  wall.start();
  qsizetype next = 0;
  while (answered < lines.size()) {
    while (next < lines.size() && inFlight + lines[next].size() + 1 <= kRxSize) {
      const QByteArray line = lines[next++] + '\n';
      pending.push_back(int(line.size()));
      inFlight += int(line.size());
      sim.Feed(line);
    }
    wait();
  }
  while (sim.StateText() != QLatin1String("Idle") || sim.PlannerBlocks() > 0) wait();
  run.WallSeconds = double(wall.nsecsElapsed()) / 1e9;
  run.CpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  run.MachineSeconds = sim.SimulatedSeconds() - simStart;
  run.Blocks = sim.BlocksPlanned() - blocksStart;
  run.Overflow = sim.OverflowCount();
  run.MaxInFlight = sim.MaxBytesInFlight();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int lineCount = 100000;
  QList<double> factors;
  double stepMs = kManualStepMsDefault;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--lines")) lineCount = args[++i].toInt();
    if (args[i] == QLatin1String("--factor")) factors << args[++i].toDouble();
    if (args[i] == QLatin1String("--step-ms")) stepMs = args[++i].toDouble();
  }
  if (factors.isEmpty()) factors = {1000, 1000000};
  const QList<QByteArray> lines = CamProgram(lineCount);
  Print("sim_program_lines", double(lines.size()));
  bool ok = true;
  // 0: the manual clock in steps of stepMs.
  for (double factor : QList<double>{0} + factors) {
    const TRun run = factor > 0 ? Stream(lines, factor) : Stream(lines, 1, stepMs);
    const QByteArray prefix = factor > 0 ? "sim_factor_" + QByteArray::number(factor, 'g', 10) + "_"
                                         : QByteArray("sim_manual_clock_");
    Print(prefix + "wall_seconds", run.WallSeconds);
    Print(prefix + "cpu_seconds", run.CpuSeconds);
    Print(prefix + "lines_per_s", double(lines.size()) / run.WallSeconds);
    Print(prefix + "lines_per_cpu_s", double(lines.size()) / run.CpuSeconds);
    Print(prefix + "machine_seconds", run.MachineSeconds);
    if (factor > 0) Print(prefix + "machine_seconds_over_factor", run.MachineSeconds / factor);
    Print(prefix + "planner_blocks", double(run.Blocks));
    Print(prefix + "errors", double(run.Errors));
    Print(prefix + "overflow_bytes", double(run.Overflow));
    ok = ok && run.Errors == 0 && run.Overflow == 0 && run.MaxInFlight <= kRxSize;
  }
  return ok ? 0 : 1;
}

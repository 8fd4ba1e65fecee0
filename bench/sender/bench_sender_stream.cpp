// Streaming speed of the sender against the controller simulator over a
// pseudo-terminal:
//  1. ceiling: the simulator answers at once; the sender beside a bare loop
//     that streams the same lines over a pseudo-terminal with the same
//     126-character rule and nothing else;
//  2. paced: the simulator paced at 115200 baud with 2.5 ms of firmware work
//     per line, as a fraction of the lesser of the wire and firmware limits.
//
// Prints name = value lines. Run a Release build from build/bin.
// The ceiling figures are the best of three runs each.
// Options: --lines N (ceiling, default 200000), --paced-lines N (default
// 20000; the paced rate is steady, so a part of the program shows it),
// --no-paced.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "benchfigures.h"
#include "cnc.h"
#include "gcodesender.h"
#include "serialcomport.h"
#include "simpty.h"

namespace {

constexpr int Budget = 126;

// Typical short lines of about 17 bytes, like G1X12.345Z-3.210, after one
// that sets the feed.
QByteArray Program(int lines) {
  QByteArray program("G1X10.000Z-1.000F3000\n");
  program.reserve(qsizetype(lines) * 18);
  char buffer[64];
  for (int i = 1; i < lines; ++i) {
    const int x = 10000 + (i * 37) % 9000, z = 1000 + (i * 53) % 8000;
    std::snprintf(buffer, sizeof buffer, "G1X%d.%03dZ-%d.%03d\n", x / 1000, x % 1000, z / 1000,
                  z % 1000);
    program += buffer;
  }
  return program;
}

// Spins the event loop until done() holds; false after timeoutMs.
template <class Done>
bool WaitFor(Done done, int timeoutMs, const char* what = "") {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) {
      std::fprintf(stderr, "timed out waiting for %s\n", what);
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

bool StartSim(TSimPty& sim) {
  QString error;
  if (sim.Start(&error)) return true;
  std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
  return false;
}

struct TRunResult {
  double Seconds = 0;
  int MaxInFlight = 0;
  qint64 Overflow = 0;
  bool Complete = false;
};

// RunProgram to the last acknowledgement, with the real link and port.
TRunResult RunSender(const QString& file, int lines, const TSimOptions& options, bool poll) {
  TRunResult result;
  TSimPty sim(options);
  if (!StartSim(sim)) return result;
  TComPortSettings settings;
  settings.Port = sim.SlavePath();
  TSerialComPort port(settings);
  TCNC cnc(&port);
  TGCodeSender sender;
  sender.CNC = &cnc;
  sender.ConnectLink();
  // Settings and build information first, as at start-up (the status
  // reports carry the conversation on); then an idle report.
  sender.StatusTimer.start();
  if (!WaitFor([&] { return !cnc.Version.isEmpty() && cnc.PendingCommands.empty(); }, 30000,
               "the build information"))
    return result;
  if (!WaitFor([&] { return cnc.State == QLatin1String("Idle"); }, 30000, "Idle")) return result;
  if (!poll) sender.StatusTimer.stop();
  sender.LoadProgram(file);

  sim.Model().ResetMaxBytesInFlight();
  QElapsedTimer clock;
  clock.start();
  sender.RunProgram();
  result.Complete =
      WaitFor([&] { return sender.Status != gcsRun && cnc.PendingCommands.empty(); }, 3600 * 1000);
  result.Seconds = clock.nsecsElapsed() / 1e9;
  result.Complete = result.Complete && sender.Status == gcsFinish &&
                    sender.Lines.back().ResponseIsOk() && sender.LineCount() == lines;
  result.MaxInFlight = sim.Model().MaxBytesInFlight();
  result.Overflow = sim.Model().OverflowCount();
  return result;
}

// The same lines over a pseudo-terminal with the same budget rule and
// nothing else: no program model, no log, no events.
TRunResult RunBareLoop(const QByteArray& program, const TSimOptions& options) {
  TRunResult result;
  TSimPty sim(options);
  if (!StartSim(sim)) return result;
  QSerialPort port(sim.SlavePath());
  if (!port.open(QIODevice::ReadWrite)) return result;
  QByteArray received;
  if (!WaitFor(
          [&] {
            received += port.readAll();
            return received.contains("Grbl");
          },
          30000, "the greeting"))
    return result;

  const QList<QByteArray> lines = program.split('\n');
  const qsizetype count = lines.size() - (lines.last().isEmpty() ? 1 : 0);
  qsizetype next = 0, answered = 0;
  int pending = 0;
  std::deque<int> entries;
  QByteArray rx;
  auto send = [&] {
    while (next < count) {
      const QByteArray& line = lines[next];
      if (line.size() >= Budget - pending) break;
      const int entry = int(line.size()) + int(QByteArray::number(next).size()) + 3;
      entries.push_back(entry);
      pending += entry;
      port.write(line + '\n');
      ++next;
    }
  };
  QObject::connect(&port, &QSerialPort::readyRead, &port, [&] {
    rx += port.readAll();
    qsizetype start = 0, end;
    while ((end = rx.indexOf('\n', start)) >= 0) {
      const QByteArray answer = rx.mid(start, end - start);
      if ((answer.contains("ok") || answer.contains("error:")) && !entries.empty()) {
        pending -= entries.front();
        entries.pop_front();
        ++answered;
      }
      start = end + 1;
    }
    rx.remove(0, start);
    send();
  });
  sim.Model().ResetMaxBytesInFlight();
  QElapsedTimer clock;
  clock.start();
  send();
  result.Complete = WaitFor([&] { return answered == count; }, 3600 * 1000);
  result.Seconds = clock.nsecsElapsed() / 1e9;
  result.MaxInFlight = sim.Model().MaxBytesInFlight();
  result.Overflow = sim.Model().OverflowCount();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int lines = 200000, pacedLines = 20000;
  bool paced = true;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--lines") && i + 1 < args.size())
      lines = args[++i].toInt();
    else if (args[i] == QLatin1String("--paced-lines") && i + 1 < args.size())
      pacedLines = args[++i].toInt();
    else if (args[i] == QLatin1String("--no-paced"))
      paced = false;
  }

  QTemporaryDir dir;
  const QByteArray program = Program(lines);
  const QString file = dir.filePath(QStringLiteral("stream.nc"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(program) != program.size()) return 1;
  }

  // 1. Ceiling: motion a million times faster than real, answers at once.
  TSimOptions fast;
  fast.TimeFactor = 1e6;
  // Best of three runs each, alternating, as the machine is shared.
  TRunResult bare, sender;
  bool allComplete = true;
  int maxInFlight = 0;
  qint64 overflow = 0;
  for (int run = 0; run < 3; ++run) {
    const TRunResult b = RunBareLoop(program, fast);
    const TRunResult s = RunSender(file, lines, fast, false);
    allComplete = allComplete && b.Complete && s.Complete;
    maxInFlight = std::max(maxInFlight, s.MaxInFlight);
    overflow += s.Overflow;
    if (run == 0 || b.Seconds < bare.Seconds) bare = b;
    if (run == 0 || s.Seconds < sender.Seconds) sender = s;
  }
  sender.MaxInFlight = maxInFlight;
  sender.Overflow = overflow;
  sender.Complete = bare.Complete = allComplete;
  Print("stream_lines", lines);
  Print("stream_bytes_per_line", double(program.size()) / lines);
  Print("stream_bare_seconds", bare.Seconds);
  Print("stream_bare_lines_per_s", lines / bare.Seconds);
  Print("stream_sender_seconds", sender.Seconds);
  Print("stream_sender_lines_per_s", lines / sender.Seconds);
  Print("stream_ratio_sender_to_bare", bare.Seconds / sender.Seconds);
  Print("stream_sim_max_bytes_in_flight", sender.MaxInFlight);
  Print("stream_sim_rx_buffer_bytes", 128);
  Print("stream_sim_overflow_bytes", double(sender.Overflow));
  Print("stream_bare_sim_max_bytes_in_flight", bare.MaxInFlight);
  Print("stream_complete", sender.Complete && bare.Complete ? 1 : 0);
  bool ok = sender.Complete && bare.Complete && sender.Overflow == 0 && sender.MaxInFlight <= 128;

  if (paced) {
    // 2. Paced: 115200 baud each way, 2.5 ms of firmware work per line, the
    // status poll running as in the panel.
    TSimOptions wire;
    wire.TimeFactor = 1e6;
    wire.Baud = 115200;
    wire.LineWorkMs = 2.5;
    const QByteArray part = Program(pacedLines);
    const QString partFile = dir.filePath(QStringLiteral("paced.nc"));
    {
      QFile out(partFile);
      if (!out.open(QIODevice::WriteOnly) || out.write(part) != part.size()) return 1;
    }
    const TRunResult run = RunSender(partFile, pacedLines, wire, true);
    const double bytesPerLine = double(part.size()) / pacedLines;  // with its line feed
    const double wireLimit = (wire.Baud / 10.0) / bytesPerLine;
    const double firmwareLimit = 1000.0 / wire.LineWorkMs;
    const double limit = std::min(wireLimit, firmwareLimit);
    const double rate = pacedLines / run.Seconds;
    Print("paced_lines", pacedLines);
    Print("paced_seconds", run.Seconds);
    Print("paced_lines_per_s", rate);
    Print("paced_wire_limit_lines_per_s", wireLimit);
    Print("paced_firmware_limit_lines_per_s", firmwareLimit);
    Print("paced_fraction_of_limit", rate / limit);
    Print("paced_sim_max_bytes_in_flight", run.MaxInFlight);
    Print("paced_sim_overflow_bytes", double(run.Overflow));
    Print("paced_complete", run.Complete ? 1 : 0);
    ok = ok && run.Complete && run.Overflow == 0 && run.MaxInFlight <= 128;
  }
  return ok ? 0 : 1;
}

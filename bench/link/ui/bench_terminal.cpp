// What the terminal costs the user-interface thread while the log grows at
// streaming speed: 100,000 entries at once, then entries paced at 1,000 a
// second (about twice what a fast stream with Show State on produces),
// first into an empty log and then into a full one (10,000 entries, each new
// one dropping the oldest), against a baseline whose log has an empty
// handler and no view. Busy time is the thread's own CPU time over the
// wall-clock time of the paced run, painting included.
//
// Prints name = value lines. Run a Release build with QT_QPA_PLATFORM=offscreen
// when there is no display.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "frmterminal.h"
#include "gcodesender.h"
#include "logview.h"
#include "skinlayer.h"
#include "tahomafont.h"

namespace {

constexpr int kBulkEntries = 100000;
constexpr int kPacedPerSecond = 1000;
constexpr int kPacedSeconds = 4;

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Log entries as a stream with Show State on writes them.
QString Entry(qint64 i) {
  switch (i % 4) {
    case 0:
      return QStringLiteral("G1X%1Z-%2F150").arg(i % 97 * 0.125, 0, 'f', 3).arg(i % 13 * 0.5);
    case 1:
      return QStringLiteral("ok (%1)").arg(i / 4);
    case 2:
      return QStringLiteral("?");
    default:
      return QStringLiteral("<Run|MPos:-%1,0.000,-45.678|FS:1500,12000|Ov:100,100,100|A:SF>")
          .arg(i % 1000 * 0.01, 0, 'f', 3);
  }
}

// Counts the repaints of a widget.
class TPaintCounter : public QObject {
 public:
  qint64 Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

struct TPaced {
  double wallMs = 0;
  double cpuMs = 0;
  qint64 entries = 0;
  double BusyPercent() const { return 100.0 * cpuMs / wallMs; }
  double MicrosecondsPerEntry() const { return 1000.0 * cpuMs / double(entries); }
};

// Adds entries to log at kPacedPerSecond for kPacedSeconds, on a 1 ms timer
// that catches up with the clock, and lets the event loop run in between.
TPaced RunPaced(TCommLog& log, qint64 first) {
  const qint64 total = qint64(kPacedPerSecond) * kPacedSeconds;
  QEventLoop loop;
  QElapsedTimer wall;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  qint64 added = 0;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    const qint64 due = std::min(total, wall.elapsed() * kPacedPerSecond / 1000);
    while (added < due) log.Add(Entry(first + added++));
    if (added >= total) loop.quit();
  });
  // The last batch is drawn before the run counts as done.
  const double cpuStart = ThreadCpuMs();
  wall.start();
  tick.start();
  loop.exec();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 2 * TLogView::FlushInterval)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  TPaced paced;
  paced.wallMs = double(wall.nsecsElapsed()) / 1e6;
  paced.cpuMs = ThreadCpuMs() - cpuStart;
  paced.entries = total;
  return paced;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  RegisterTahomaFonts();
  TSkinLayer::Instance().ApplyToApplication = true;
  TSkinLayer::Instance().Refresh();

  // Baseline: the log with an empty handler, no view.
  TCommLog bare;
  bare.OnAdd = [](const QString&) {};
  const TPaced baseline = RunPaced(bare, 0);

  TGCodeSender sender;
  TfrmTerminal terminal;
  terminal.GCodeSender = &sender;
  terminal.memLog->Follow(&sender.Log);
  terminal.show();
  TPaintCounter paints;
  terminal.memLog->viewport()->installEventFilter(&paints);
  QApplication::processEvents();

  // Paced into an empty log.
  const qint64 paintsBefore = paints.Paints;
  const TPaced empty = RunPaced(sender.Log, 0);
  const double paintsPerSecond = (paints.Paints - paintsBefore) * 1000.0 / empty.wallMs;

  // 100,000 entries at once, then one flush and repaint.
  sender.Log.Clear();
  QElapsedTimer bulk;
  bulk.start();
  for (qint64 i = 0; i < kBulkEntries; ++i) sender.Log.Add(Entry(i));
  const double bulkAddMs = double(bulk.nsecsElapsed()) / 1e6;
  bulk.restart();
  terminal.memLog->Flush();
  terminal.memLog->viewport()->repaint();
  const double bulkFlushMs = double(bulk.nsecsElapsed()) / 1e6;
  const int viewLines = terminal.memLog->blockCount();

  // Paced into the full log.
  const TPaced full = RunPaced(sender.Log, kBulkEntries);

  std::printf("terminal_bulk_entries = %d\n", kBulkEntries);
  std::printf("terminal_bulk_add_ms = %.1f\n", bulkAddMs);
  std::printf("terminal_bulk_add_us_per_entry = %.3f\n", 1000.0 * bulkAddMs / kBulkEntries);
  std::printf("terminal_bulk_flush_and_paint_ms = %.1f\n", bulkFlushMs);
  std::printf("terminal_view_lines_after_bulk = %d\n", viewLines);
  std::printf("terminal_paced_entries_per_second = %d\n", kPacedPerSecond);
  std::printf("baseline_paced_busy_percent = %.2f\n", baseline.BusyPercent());
  std::printf("baseline_paced_us_per_entry = %.2f\n", baseline.MicrosecondsPerEntry());
  std::printf("terminal_paced_busy_percent_log_empty = %.2f\n", empty.BusyPercent());
  std::printf("terminal_paced_busy_percent_log_full = %.2f\n", full.BusyPercent());
  std::printf("terminal_paced_us_per_entry_log_empty = %.2f\n", empty.MicrosecondsPerEntry());
  std::printf("terminal_paced_us_per_entry_log_full = %.2f\n", full.MicrosecondsPerEntry());
  std::printf("terminal_cost_full_vs_empty = %.2f\n",
              full.MicrosecondsPerEntry() / empty.MicrosecondsPerEntry());
  std::printf("terminal_paced_busy_percent_over_baseline = %.2f\n",
              full.BusyPercent() - baseline.BusyPercent());
  std::printf("terminal_vs_baseline_busy_ratio = %.2f\n",
              full.BusyPercent() / baseline.BusyPercent());
  std::printf("terminal_repaints_per_second = %.1f\n", paintsPerSecond);
  return 0;
}

// How the user-interface thread keeps up during a run: a program of 20,000
// short segments streamed through the whole panel at the firmware's pace
// (400 lines a second) on the controller simulator, with the G-code view,
// the toolpath view and the terminal open. Prints the longest time the
// thread spent on one event without returning to its event loop, and the
// share of one core the thread used during the run.
// Run from the build's bin folder (the panel's data files).
#include <time.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "benchfigures.h"
#include "cnc.h"
#include "frmgcodeview.h"
#include "gcodesender.h"
#include "simpanel.h"

namespace {

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times every event handed out from the event loop (nested ones count in
// the outermost).
class TTimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (Depth++ > 0) {
      const bool handled = QApplication::notify(receiver, event);
      --Depth;
      return handled;
    }
    QElapsedTimer timer;
    timer.start();
    const bool handled = QApplication::notify(receiver, event);
    --Depth;
    if (Measuring) Longest = std::max(Longest, double(timer.nsecsElapsed()) / 1e6);
    return handled;
  }
  int Depth = 0;
  bool Measuring = false;
  double Longest = 0;
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  TTimedApplication application(argc, argv);
  constexpr int Lines = 20000;
  TSimOptions options;
  options.TimeFactor = 1000;  // motion never sets the pace
  options.LineWorkMs = 2.5;   // the firmware's 400 lines a second
  TSimPanel panel(options);
  QString error;
  if (!panel.Start(&error)) {
    std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
    return 1;
  }
  panel.Sim.Model().SetRecordLines(false);
  QByteArray program;
  for (int i = 0; i < Lines; ++i)
    program += "G1 X" + QByteArray::number(10 + (i % 40) * 0.05, 'f', 3) + " Z-" +
               QByteArray::number(1 + (i % 9) * 0.05, 'f', 3) + (i == 0 ? " F2000" : "") + "\n";
  QFile file(panel.Folder.filePath(QStringLiteral("example.gcode")));
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(program);
  file.close();
  TfrmMain* main = panel.Open();
  if (main->Terminated) return 1;
  TGCodeSender& sender = *main->GCodeSender;
  if (!WaitFor(
          [&] {
            return main->CNC->State == QLatin1String("Idle") && !main->CNC->Version.isEmpty() &&
                   sender.LineCount() == Lines;
          },
          60000))
    return 1;
  main->btnGCodeEditClick();
  main->frmGCodeView->btnToolpathClick();
  main->btnTermClick();
  WaitFor([] { return false; }, 500);  // the views drawn once

  application.Measuring = true;
  QElapsedTimer wall;
  wall.start();
  const double cpuBefore = ThreadCpuMs();
  main->btnRunGCode->click();
  const bool finished = WaitFor(
      [&] {
        return sender.Status == gcsFinish && main->CNC->PendingCommands.empty() &&
               main->CNC->State == QLatin1String("Idle");
      },
      10 * 60000);
  const double cpu = ThreadCpuMs() - cpuBefore;
  const double elapsed = double(wall.elapsed());
  application.Measuring = false;
  if (!finished) {
    std::fprintf(stderr, "the run did not finish\n");
    return 1;
  }
  Print("ui_stall_lines", Lines);
  Print("ui_stall_run_s", elapsed / 1000);
  Print("ui_stall_lines_per_s", Lines / (elapsed / 1000));
  Print("ui_stall_longest_ms", application.Longest);
  Print("ui_stall_thread_share_percent", 100 * cpu / elapsed);
  return 0;
}

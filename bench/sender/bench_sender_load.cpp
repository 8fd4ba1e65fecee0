// Time and memory to load a 1,000,000-line program into the sender, beside a
// baseline that reads the same file into a std::vector<std::string>.
//
// Each load runs in a child process of its own (this program started again
// with --child), so the peak memory of one does not hide the other's. A child
// reports the load time, the peak resident memory added by the load (VmHWM
// after the load minus VmRSS before) and the heap in use after it
// (mallinfo2: chunks in use plus mapped blocks). Every figure is the best of three runs.
//
// Prints name = value lines. Run a Release build from build/bin.
// Options: --lines N (default 1000000).

#include <malloc.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "benchfigures.h"
#include "gcodesender.h"

namespace {

// Small chunks in use plus the large blocks malloc maps on its own.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct TFigures {
  double Seconds = 1e30;
  double PeakBytes = 1e30;
  double HeapBytes = 1e30;
  qint64 Lines = 0;
};

// Runs in the child: loads the file one way, prints "seconds peak heap lines".
int Child(const QString& kind, const QString& file) {
  const qint64 rssBefore = StatusKb("VmRSS:");
  const size_t heapBefore = HeapInUse();
  QElapsedTimer clock;
  clock.start();
  qint64 lines = 0;
  size_t heapAfter = 0;
  if (kind == QLatin1String("baseline")) {
    std::vector<std::string> program;
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      program.push_back(line);
    }
    lines = qint64(program.size());
    const double seconds = clock.nsecsElapsed() / 1e9;
    heapAfter = HeapInUse();
    std::printf("%.9f %lld %lld %lld\n", seconds, (StatusKb("VmHWM:") - rssBefore) * 1024LL,
                (long long)(heapAfter - heapBefore), (long long)lines);
  } else {
    TGCodeSender sender;
    sender.LoadProgram(file);
    lines = sender.LineCount();
    const double seconds = clock.nsecsElapsed() / 1e9;
    heapAfter = HeapInUse();
    std::printf("%.9f %lld %lld %lld\n", seconds, (StatusKb("VmHWM:") - rssBefore) * 1024LL,
                (long long)(heapAfter - heapBefore), (long long)lines);
  }
  return 0;
}

bool RunChild(const QString& kind, const QString& file, TFigures& best) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kind, file});
  if (!child.waitForFinished(600000) || child.exitCode() != 0) return false;
  const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
  if (f.size() != 4) return false;
  best.Seconds = std::min(best.Seconds, f[0].toDouble());
  best.PeakBytes = std::min(best.PeakBytes, f[1].toDouble());
  best.HeapBytes = std::min(best.HeapBytes, f[2].toDouble());
  best.Lines = f[3].toLongLong();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args[1] == QLatin1String("--child")) return Child(args[2], args[3]);
  qint64 lines = 1000000;
  for (qsizetype i = 1; i + 1 < args.size(); ++i)
    if (args[i] == QLatin1String("--lines")) lines = args[i + 1].toLongLong();

  // Typical short lines of about 17 bytes with CR LF line ends.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("load.nc"));
  {
    QByteArray text;
    text.reserve(lines * 19);
    char buffer[64];
    for (qint64 i = 0; i < lines; ++i) {
      const int x = 10000 + int(i * 37 % 9000), z = 1000 + int(i * 53 % 8000);
      std::snprintf(buffer, sizeof buffer, "G1X%d.%03dZ-%d.%03d\r\n", x / 1000, x % 1000, z / 1000,
                    z % 1000);
      text += buffer;
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) return 1;
    Print("load_lines", double(lines));
    Print("load_file_bytes", double(text.size()));
  }

  TFigures baseline, sender;
  for (int run = 0; run < 3; ++run)
    if (!RunChild(QStringLiteral("baseline"), file, baseline) ||
        !RunChild(QStringLiteral("sender"), file, sender))
      return 1;
  Print("load_baseline_seconds", baseline.Seconds);
  Print("load_sender_seconds", sender.Seconds);
  Print("load_time_ratio_sender_to_baseline", sender.Seconds / baseline.Seconds);
  Print("load_baseline_peak_bytes", baseline.PeakBytes);
  Print("load_sender_peak_bytes", sender.PeakBytes);
  Print("load_peak_ratio_sender_to_baseline", sender.PeakBytes / baseline.PeakBytes);
  Print("load_baseline_heap_bytes_per_line", baseline.HeapBytes / lines);
  Print("load_sender_heap_bytes_per_line", sender.HeapBytes / lines);
  Print("load_heap_ratio_sender_to_baseline", sender.HeapBytes / baseline.HeapBytes);
  Print("load_sender_peak_bytes_per_line", sender.PeakBytes / lines);
  return baseline.Lines == lines && sender.Lines == lines ? 0 : 1;
}

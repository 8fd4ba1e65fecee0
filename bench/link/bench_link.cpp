// Throughput of the receive path of the link, beside a baseline that only
// splits the same bytes at line feeds; and the cost of a synchronous write
// to a pseudo-terminal, straight to the descriptor and through QSerialPort.
//
// Prints name = value lines. Run a Release build from build/bin.

#include <pty.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <atomic>
#include <cstdio>
#include <thread>

#include "cnc.h"
#include "comport.h"
#include "serialcomport.h"

namespace {

// Hands out prepared chunks as a port would, one receive event per chunk.
class TBenchPort : public TComPort {
 public:
  bool Open() override { return true; }
  void Close() override {}
  bool Connected() const override { return true; }
  QString Name() const override { return QStringLiteral("bench"); }
  qint64 Write(const QByteArray& data) override { return data.size(); }
  QByteArray ReadAll() override {
    QByteArray data;
    data.swap(Waiting);
    return data;
  }
  qint64 BytesWaiting() const override { return Waiting.size(); }
  QByteArray Peek() const override { return Waiting; }
  void Deliver(const QByteArray& chunk) {
    Waiting = chunk;
    OnRxChar();
  }
  QByteArray Waiting;
};

QString Report(int i) {
  const double x = -10.0 + (i % 1000) * 0.013, z = -2.5 - (i % 700) * 0.021;
  QString line = QStringLiteral("<Run|MPos:%1,0.000,%2|FS:%3,%4")
                     .arg(x, 0, 'f', 3)
                     .arg(z, 0, 'f', 3)
                     .arg(200 + i % 300)
                     .arg(8000);
  if (i % 10 == 0) line += QStringLiteral("|WCO:1.000,0.000,-3.250");
  if (i % 10 == 5) line += QStringLiteral("|Ov:100,100,100|A:SF");
  if (i % 50 == 7) line += QStringLiteral("|Pn:XZ");
  return line + u'>';
}

// The traffic of a program run: mostly answers, a status report now and
// then, a few messages and other lines.
QByteArray StreamingTraffic(int lines) {
  QByteArray bytes;
  for (int i = 0; i < lines; ++i) {
    const int kind = i % 20;
    if (kind < 16)
      bytes += "ok";
    else if (kind < 18)
      bytes += Report(i).toLatin1();
    else if (kind == 18)
      bytes += "[MSG:Pgm End]";
    else
      bytes += "[GC:G1 G54 G17 G21 G90 G94 M3 M9 T1 F300 S8000]";
    bytes += "\r\n";
  }
  return bytes;
}

QByteArray StatusTraffic(int lines) {
  QByteArray bytes;
  for (int i = 0; i < lines; ++i) bytes += Report(i).toLatin1() + "\r\n";
  return bytes;
}

// Cut into the pieces a serial port delivers; the sizes vary so that lines
// are split across receive events.
QList<QByteArray> Chunks(const QByteArray& bytes) {
  QList<QByteArray> chunks;
  const int sizes[] = {64, 37, 128, 9, 250, 48};
  qsizetype at = 0;
  for (int i = 0; at < bytes.size(); ++i) {
    const qsizetype n = qMin<qsizetype>(sizes[i % 6], bytes.size() - at);
    chunks.append(bytes.mid(at, n));
    at += n;
  }
  return chunks;
}

struct TResult {
  double LinesPerSecond;
  double LinesPerSecondBaseline;
};

// Runs the passes until at least minMs have gone by; lines per second.
template <typename Pass>
double Rate(int linesPerPass, Pass pass, int minMs = 400) {
  pass();  // warm up
  QElapsedTimer timer;
  timer.start();
  qint64 lines = 0;
  do {
    pass();
    lines += linesPerPass;
  } while (timer.elapsed() < minMs);
  return double(lines) * 1e9 / double(timer.nsecsElapsed());
}

volatile qsizetype Sink = 0;

TResult Measure(const QByteArray& traffic, int lines) {
  const QList<QByteArray> chunks = Chunks(traffic);

  TBenchPort port;
  TCNC cnc(&port);
  cnc.Ready = true;
  cnc.SettingsPhase = 2;
  cnc.Version = QStringLiteral("1.1h");
  cnc.State = QStringLiteral("Run");
  qsizetype seen = 0;
  // What the sender does on an answer, short of writing: queue the next line.
  cnc.OnOk = [&](const QString& tag, const QString&) {
    seen += tag.size();
    cnc.PendingCommands.push_back(
        {QStringLiteral("G1 X10.000 Z-2.000 F300"), QStringLiteral("1234")});
  };
  cnc.OnStatusReport = [&](const QString& report) { seen += report.size(); };
  cnc.OnLine = [&](const QString& line) { seen += line.size(); };
  cnc.OnMessage = [&](const QString& line) { seen += line.size(); };
  for (int i = 0; i < 4; ++i)
    cnc.PendingCommands.push_back({QStringLiteral("G1 X1 Z-1"), QString::number(i)});

  TResult result{};
  result.LinesPerSecond = Rate(lines, [&] {
    for (const QByteArray& chunk : chunks) port.Deliver(chunk);
  });

  // Baseline: the same chunks appended to a buffer and cut at line feeds.
  QByteArray buffer;
  result.LinesPerSecondBaseline = Rate(lines, [&] {
    for (const QByteArray& chunk : chunks) {
      buffer.append(chunk);
      qsizetype start = 0;
      for (qsizetype lf; (lf = buffer.indexOf('\n', start)) >= 0; start = lf + 1)
        seen += QByteArrayView(buffer.constData() + start, lf - start).size();
      buffer.remove(0, start);
    }
  });
  Sink = seen;
  return result;
}

void Print(const char* name, double value) {
  std::printf("%s = %.6g\n", name, value);
}

// Opens a pseudo-terminal whose master side is drained by a thread.
struct TDrainedPty {
  TDrainedPty() {
    char name[256];
    if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0) return;
    SlavePath = QString::fromLocal8Bit(name);
    Drain = std::thread([this] {
      char buffer[4096];
      while (!Stop.load()) {
        const ssize_t n = ::read(Master, buffer, sizeof buffer);
        if (n <= 0) break;
        Received += n;
      }
    });
  }
  // Once no slave descriptor is open any more, the master reads EIO and the
  // drain ends.
  ~TDrainedPty() {
    Stop = true;
    if (Slave >= 0) ::close(Slave);
    if (Drain.joinable()) Drain.join();
    if (Master >= 0) ::close(Master);
  }
  int Master = -1, Slave = -1;
  QString SlavePath;
  std::thread Drain;
  std::atomic<bool> Stop{false};
  std::atomic<qint64> Received{0};
};

void MeasureWrites() {
  TDrainedPty pty;
  if (pty.SlavePath.isEmpty()) {
    std::printf("pty_write = unavailable\n");
    return;
  }
  const QByteArray line = "G1 X10.000 Z-2.000 F300\n";

  TComPortSettings settings;
  settings.Port = pty.SlavePath;
  TSerialComPort direct(settings);
  if (!direct.Open()) {
    std::printf("pty_write = cannot open %s\n", qPrintable(pty.SlavePath));
    return;
  }
  bool ok = true;
  Print("pty_write_direct_lines_per_s", Rate(100, [&] {
          for (int i = 0; i < 100; ++i) ok = direct.Write(line) && ok;
        }));
  direct.Close();

  QSerialPort qt;
  qt.setPortName(pty.SlavePath);
  qt.open(QIODevice::ReadWrite);
  Print("pty_write_qserialport_wait_lines_per_s", Rate(100, [&] {
          for (int i = 0; i < 100; ++i) {
            qt.write(line);
            ok = qt.waitForBytesWritten(1000) && ok;
          }
        }));
  qt.close();
  if (!ok) std::printf("pty_write_failures = 1\n");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  constexpr int lines = 20000;
  const TResult streaming = Measure(StreamingTraffic(lines), lines);
  Print("link_lines_framed_classified_per_s", streaming.LinesPerSecond);
  Print("link_lines_split_baseline_per_s", streaming.LinesPerSecondBaseline);
  Print("link_lines_cost_ratio", streaming.LinesPerSecondBaseline / streaming.LinesPerSecond);
  Print("link_ns_per_line", 1e9 / streaming.LinesPerSecond);

  const TResult status = Measure(StatusTraffic(lines), lines);
  Print("status_reports_parsed_per_s", status.LinesPerSecond);
  Print("status_reports_split_baseline_per_s", status.LinesPerSecondBaseline);
  Print("status_reports_cost_ratio", status.LinesPerSecondBaseline / status.LinesPerSecond);
  Print("status_ns_per_report", 1e9 / status.LinesPerSecond);

  MeasureWrites();
  return 0;
}

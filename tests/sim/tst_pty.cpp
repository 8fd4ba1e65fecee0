// The simulator as a client sees it: a serial port on a pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include "simpty.h"

namespace {
// Every fresh open of the slave must produce exactly these bytes, leading CR LF included, because
// tests compare the whole received text against it.
const QByteArray kGreeting = "\r\nGrbl 1.1h ['$' for help]\r\n";

// A serial port on the simulator's slave that collects what it reads.
struct TClient {
  explicit TClient(const QString& path) : Port(path) {
    // Text piles up across reads until WaitFor takes it, so each answer must be fully taken before
    // the next write, or it is prefixed to the next result.
    QObject::connect(&Port, &QSerialPort::readyRead, [this] { Received += Port.readAll(); });
    // Only real failures are kept, so an empty list means the port never reported trouble;
    // dropPortAfterLine relies on this to see the board vanish.
    QObject::connect(&Port, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
      if (e != QSerialPort::NoError) Errors << e;
    });
  }
  bool Open() {
    // The rate on this side does not pace anything: pacingHoldsToTheWireRate sets the simulator's
    // own Baud option for that.
    Port.setBaudRate(115200);
    return Port.open(QIODevice::ReadWrite);
  }
  void Write(const QByteArray& bytes) {
    // flush pushes the bytes to the descriptor now instead of on a later event loop pass, so the
    // simulator sees them before WaitFor starts counting.
    Port.write(bytes);
    Port.flush();
  }
  // Waits until the received text ends with `tail`, then hands it over.
  QByteArray WaitFor(const QByteArray& tail, int timeoutMs = 10000) {
    // qWait runs the event loop, which is what delivers readyRead; the wait ends only when the
    // tail is the very end of the text, so bytes arriving after it in the same read keep it
    // waiting until the timeout, and a timeout hands back whatever came, letting the comparison
    // show it.
    QElapsedTimer timer;
    timer.start();
    while (!Received.endsWith(tail) && timer.elapsed() < timeoutMs) QTest::qWait(5);
    QByteArray taken = Received;
    Received.clear();
    return taken;
  }
  QSerialPort Port;
  QByteArray Received;
  QList<QSerialPort::SerialPortError> Errors;
};
}  // namespace

class TestSimPty : public QObject {
  Q_OBJECT

 private slots:
  void greetsOnEveryOpen();
  void answersOverTheLine();
  void softResetInMotionOverTheLine();
  void overflowFromARawBurst();
  void pacingHoldsToTheWireRate();
  void burstInOneOutputCall();
  void burstInOneRead_data();
  void burstInOneRead();
  void dropPortAfterLine();
  void linkFollowsTheSimulator();
  void executableRunsUntilKilled();
};

void TestSimPty::greetsOnEveryOpen() {
  TSimPty sim;
  QString error;
  QVERIFY2(sim.Start(&error), qPrintable(error));
  // Start reports failure through the error string, shown by QVERIFY2.
  QVERIFY(sim.SlavePath().startsWith(QStringLiteral("/dev/")));
  {
    TClient client(sim.SlavePath());
    QVERIFY(client.Open());
    QCOMPARE(client.WaitFor(kGreeting), kGreeting);
    QVERIFY(sim.ClientConnected());
  }
  // Closed and opened again before the simulator's loop runs: still a new greeting.
  TClient again(sim.SlavePath());
  QVERIFY(again.Open());
  QCOMPARE(again.WaitFor(kGreeting), kGreeting);
  // Both opens are counted even though the second came right after the close.
  QCOMPARE(sim.ClientOpens(), 2);
  again.Port.close();
  // Noticing the close takes the simulator a loop pass, so this is retried rather than checked
  // once.
  QTRY_VERIFY(!sim.ClientConnected());
}

void TestSimPty::answersOverTheLine() {
  TSimPty sim;
  QVERIFY(sim.Start());
  TClient client(sim.SlavePath());
  QVERIFY(client.Open());
  client.WaitFor(kGreeting);
  client.Write("$I\n");
  QCOMPARE(client.WaitFor("ok\r\n"),
           QByteArray("[VER:1.1h.20190830:]\r\n[OPT:V,15,128]\r\nok\r\n"));
  // The repeated X word is rejected with error:25, and the trailing "?" needs no newline, so its
  // status report follows in the same wait, ending in ">\r\n".
  client.Write("G0 X1 X2\n?");
  const QByteArray answer = client.WaitFor(">\r\n");
  QVERIFY2(answer.startsWith("error:25\r\n<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:"), answer);
  // The rejected line is still recorded, without its newline.
  QCOMPARE(sim.Model().LinesReceived().last(), QStringLiteral("G0 X1 X2"));
}

void TestSimPty::softResetInMotionOverTheLine() {
  TSimOptions options;
  options.TimeFactor = 0.5;  // slow enough to be moving for sure
  TSimPty sim(options);
  QVERIFY(sim.Start());
  TClient client(sim.SlavePath());
  QVERIFY(client.Open());
  client.WaitFor(kGreeting);
  client.Write("G1 X-10 F100\n");
  // The ok comes once the move is taken, while the machine starts moving.
  QCOMPARE(client.WaitFor("ok\r\n"), QByteArray("ok\r\n"));
  // A reset in motion gives ALARM:3, a new greeting and the unlock hint, in that order.
  client.Write("\x18");
  QCOMPARE(client.WaitFor("unlock]\r\n"),
           QByteArray("ALARM:3\r\n" + kGreeting + "[MSG:'$H'|'$X' to unlock]\r\n"));
  QCOMPARE(sim.Model().StateText(), QStringLiteral("Alarm"));
}

void TestSimPty::overflowFromARawBurst() {
  TSimPty sim;
  QVERIFY(sim.Start());
  QStringList logs;
  sim.Model().OnLog = [&logs](const QString& text) { logs << text; };
  TClient client(sim.SlavePath());
  QVERIFY(client.Open());
  client.WaitFor(kGreeting);
  QByteArray fill = "F10\n";
  // Sixteen moves at F10 outnumber the 15 planner blocks, so the planner fills and stays full
  // while the first move crawls.
  for (int i = 1; i <= 16; ++i) fill += "G1 X-" + QByteArray::number(i) + "\n";
  client.Write(fill);
  QTRY_COMPARE(sim.Model().PlannerBlocks(), 15);
  QByteArray burst;
  // Thirty 10-byte lines are 300 bytes against a receive buffer that stays at 128 bytes used.
  for (int i = 0; i < 30; ++i) burst += "G1 X-1.00\n";
  client.Write(burst);
  QTRY_VERIFY(sim.Model().OverflowCount() > 0);
  QVERIFY(!logs.filter(QStringLiteral("RX OVERFLOW")).isEmpty());
  QCOMPARE(sim.Model().RxBytesUsed(), 128);
}

void TestSimPty::pacingHoldsToTheWireRate() {
  TSimOptions options;
  options.Baud = 115200;
  TSimPty sim(options);
  QVERIFY(sim.Start());
  TClient client(sim.SlavePath());
  QVERIFY(client.Open());
  client.WaitFor(kGreeting);
  // "$$" answers about 480 bytes: at 11520 bytes/s no less than 40 ms.
  QElapsedTimer timer;
  timer.start();
  client.Write("$$\n");
  const QByteArray listing = client.WaitFor("$132=200.000\r\nok\r\n");
  const qint64 elapsed = timer.elapsed();
  QVERIFY(listing.endsWith("ok\r\n"));
  // Ten bits a byte at 115200 baud is 11520 bytes/s; the 3 bytes sent plus a 480-byte listing give
  // 483 * 1000 / 11520 = 41.9 ms, and 2 ms below that is allowed.
  const double wireMs = (3 + listing.size()) * 1000.0 / 11520.0;
  QVERIFY2(elapsed >= qint64(wireMs) - 2,
           qPrintable(QStringLiteral("%1 bytes in %2 ms").arg(listing.size()).arg(elapsed)));
}

// "ok" for a dwell and "error:20" for the line waiting behind it in the
// receive buffer leave the firmware together: one OnOutput call.
void TestSimPty::burstInOneOutputCall() {
  TGrblSim model;
  QList<QByteArray> calls;
  model.OnOutput = [&calls](const QByteArray& bytes) { calls << bytes; };
  // The 0.2 s dwell holds back its ok, and M6 is answered error:20 only after it.
  model.Feed("G4 P0.2\nM6\n");
  // Feed itself outputs nothing; answers only come from the simulator's loop.
  QVERIFY(calls.isEmpty());
  QTRY_VERIFY(!calls.isEmpty());
  // The extra 50 ms would let a second output call arrive if the two answers were split.
  QTest::qWait(50);
  QCOMPARE(calls, QList<QByteArray>{"ok\r\nerror:20\r\n"});
}

// ... and one write to the pseudo-terminal, so that a client meets them in
// one read, paced like the wire or not.
void TestSimPty::burstInOneRead_data() {
  QTest::addColumn<int>("baud");
  QTest::newRow("unpaced") << 0;
  QTest::newRow("115200 baud") << 115200;
}

void TestSimPty::burstInOneRead() {
  QFETCH(int, baud);
  TSimOptions options;
  options.Baud = baud;
  TSimPty sim(options);
  QVERIFY(sim.Start());
  const int fd =
      ::open(QFile::encodeName(sim.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  QVERIFY(fd >= 0);
  // Raw mode stops the line discipline from translating CR or LF and from holding input back until
  // a line ends.
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  // The next read that finds anything, while the simulator's loop runs.
  auto readOnce = [fd] {
    char buffer[4096];
    for (QElapsedTimer timer; !timer.isValid() || timer.elapsed() < 10000;) {
      if (!timer.isValid()) timer.start();
      // poll with a zero timeout, then qWait(1), lets the simulator's loop run in this same thread
      // between checks.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // One read's worth is returned as is, so a split answer shows up as a mismatch.
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
      }
      QTest::qWait(1);
    }
    return QByteArray();
  };
  QByteArray greeting;
  // The paced greeting may come over several reads; an empty piece means a 10 s timeout and stops
  // the gathering.
  while (greeting.size() < kGreeting.size()) {
    const QByteArray piece = readOnce();
    if (piece.isEmpty()) break;
    greeting += piece;
  }
  QCOMPARE(greeting, kGreeting);
  QCOMPARE(::write(fd, "G4 P0.2\nM6\n", 11), ssize_t(11));
  QCOMPARE(readOnce(), QByteArray("ok\r\nerror:20\r\n"));
  ::close(fd);
}

void TestSimPty::dropPortAfterLine() {
  TSimPty sim;
  QVERIFY(sim.Start());
  const QString path = sim.SlavePath();
  TClient client(path);
  QVERIFY(client.Open());
  client.WaitFor(kGreeting);
  // The drop is set to happen after the second of the three lines just written.
  sim.Model().Faults().DropLine = sim.Model().LineCount() + 2;
  client.Write("G21\nG21\nG21\n");
  QTRY_VERIFY(sim.Dropped());
  QTRY_VERIFY(!client.Errors.isEmpty() || !client.Port.isOpen());
  // The third line is never answered: the board is gone after the second.
  QCOMPARE(sim.Model().AnswersSent(), 2);
  // The client may have read none, one or both answers before the port vanished, so a prefix is
  // checked.
  QVERIFY(QByteArray("ok\r\nok\r\n").startsWith(client.Received));
  // The slave's path is gone once the board drops.
  QVERIFY(!QFileInfo::exists(path));
}

void TestSimPty::linkFollowsTheSimulator() {
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("cnc.tty"));
  {
    TSimOptions options;
    options.LinkPath = link;
    TSimPty sim(options);
    QVERIFY(sim.Start());
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.SlavePath());
    TClient client(link);
    QVERIFY(client.Open());
    QCOMPARE(client.WaitFor(kGreeting), kGreeting);
  }
  // Destroying the simulator at the end of the scope removes its link.
  QVERIFY(!QFileInfo(link).isSymLink());
  // Something that is not a link is left alone.
  QFile file(link);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  TSimOptions options;
  options.LinkPath = link;
  TSimPty sim(options);
  QString error;
  // Start refuses a path that holds a regular file, names it in the error and leaves the file in
  // place.
  QVERIFY(!sim.Start(&error));
  QVERIFY(error.contains(link));
  QVERIFY(QFileInfo(link).isFile());
}

// velmora-sim as the run command starts it: the slave's path on the first
// line, the link while it runs, gone after SIGTERM.
void TestSimPty::executableRunsUntilKilled() {
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("sim.tty"));
  QProcess process;
  process.start(
      QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-sim"),
      {QStringLiteral("--link"), link, QStringLiteral("--homing"), QStringLiteral("--quiet")});
  QVERIFY(process.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
  const QString path = QString::fromLocal8Bit(process.readLine()).trimmed();
  QVERIFY(path.startsWith(QStringLiteral("/dev/")));
  // The first output line is the slave's path, and the link already points to it.
  QCOMPARE(QFileInfo(link).symLinkTarget(), path);
  {
    TClient client(link);
    QVERIFY(client.Open());
    // With --homing the greeting is followed by the unlock hint.
    QCOMPARE(client.WaitFor("unlock]\r\n"),
             QByteArray(kGreeting + "[MSG:'$H'|'$X' to unlock]\r\n"));
  }
  // terminate sends SIGTERM; a normal exit must still remove the link.
  process.terminate();
  QVERIFY(process.waitForFinished(10000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QVERIFY(!QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_pty.moc"

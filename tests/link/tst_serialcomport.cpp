// The serial port class on a bare pseudo-terminal whose master side the test
// holds: what reaches the device, what the link gets, and failures.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#include <QTest>

#include "serialcomport.h"

namespace {

struct TPty {
  TPty() {
    char name[256];
    if (openpty(&Master, &Slave, name, nullptr, nullptr) == 0) Path = QString::fromLocal8Bit(name);
    if (Master >= 0) fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
  }
  ~TPty() {
    CloseMaster();
    if (Slave >= 0) ::close(Slave);
  }
  void CloseMaster() {
    if (Master >= 0) ::close(Master);
    Master = -1;
  }
  QByteArray ReadMaster() {
    QByteArray all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(Master, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all;
  }
  int Master = -1, Slave = -1;
  QString Path;
};

TComPortSettings On(const QString& path) {
  TComPortSettings settings;
  settings.Port = path;
  return settings;
}

}  // namespace

class TestSerialComPort : public QObject {
  Q_OBJECT

 private slots:
  void missingPort() {
    TSerialComPort port(On("/dev/velmora-no-such-port"));
    QVERIFY(!port.Open());
    QVERIFY(!port.Connected());
    QVERIFY(!port.ErrorText().isEmpty());
    QVERIFY(!port.Write("G0\n"));
  }

  // A pseudo-terminal refuses DTR; the port opens all the same.
  void writeAndReceive() {
    TPty pty;
    QVERIFY(!pty.Path.isEmpty());
    TSerialComPort port(On(pty.Path));
    QVERIFY2(port.Open(), qPrintable(port.ErrorText()));
    QCOMPARE(port.Name(), pty.Path);

    const QByteArray line = "G1 X10.000 Z-2.000 F300\n";
    QVERIFY(port.Write(line));
    QByteArray arrived;
    QTRY_COMPARE((arrived += pty.ReadMaster()), line);

    int events = 0;
    port.OnRxChar = [&] { ++events; };
    QCOMPARE(::write(pty.Master, "o\0k\r\n\0", 6), ssize_t(6));
    QTRY_COMPARE(port.BytesWaiting(), 6);
    QVERIFY(events > 0);
    QCOMPARE(port.ReadAll(), QByteArray("ok\r\n"));
  }

  // A device that takes nothing more makes the write fail after its bound;
  // the port stays open.
  void stalledWriteBounded() {
    TPty pty;
    TSerialComPort port(On(pty.Path));
    QVERIFY(port.Open());
    port.WriteTimeoutMs = 100;
    const QByteArray big(1 << 20, 'x');
    QVERIFY(port.Write(big) < big.size());
    QVERIFY(port.ErrorText().contains("took no data"));
    QVERIFY(port.Connected());
  }

  // The loss is told in words, whether a read or a write notices it; the
  // system's text (often a stale "Inappropriate ioctl for device") is kept
  // for the curious in ErrorText.
  void deviceGone_data() {
    QTest::addColumn<bool>("writeFirst");
    QTest::newRow("noticed reading") << false;
    QTest::newRow("noticed writing") << true;
  }
  void deviceGone() {
    QFETCH(bool, writeFirst);
    TPty pty;
    TSerialComPort port(On(pty.Path));
    QVERIFY(port.Open());
    QStringList lost;
    port.OnPortLost = [&](const QString& reason) { lost << reason; };
    pty.CloseMaster();
    if (writeFirst) QVERIFY(port.Write("G0 X1\n") < 6);
    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(lost.first(), pty.Path + QStringLiteral(": device removed"));
    QVERIFY(port.ErrorText().startsWith(pty.Path + QStringLiteral(": ")));
    QVERIFY(!port.ErrorText().contains(QStringLiteral("device removed")));
    QVERIFY(!port.Connected());
    QVERIFY(!port.Write("?"));
    QTest::qWait(100);
    QCOMPARE(lost.size(), 1);
  }

  // Characters received before the failure and not read yet (the link held
  // them back) are still there after the loss, and announced before it.
  void receivedBeforeLossKept() {
    TPty pty;
    TSerialComPort port(On(pty.Path));
    QVERIFY(port.Open());
    QStringList order;
    port.OnRxChar = [&] { order << "rx"; };
    port.OnPortLost = [&](const QString&) { order << "lost"; };
    QCOMPARE(::write(pty.Master, "ok\r\n", 4), ssize_t(4));
    QTRY_COMPARE(port.BytesWaiting(), 4);
    order.clear();
    pty.CloseMaster();
    QTRY_VERIFY(order.contains("lost"));
    QCOMPARE(order, (QStringList{"rx", "lost"}));
    QCOMPARE(port.BytesWaiting(), 4);
    QCOMPARE(port.ReadAll(), QByteArray("ok\r\n"));
    QCOMPARE(port.BytesWaiting(), 0);
  }

  // Reopening resets the loss.
  void reopenAfterLoss() {
    TPty first;
    TSerialComPort port(On(first.Path));
    QVERIFY(port.Open());
    first.CloseMaster();
    QTRY_VERIFY(!port.Connected());
    TPty second;
    port.Settings.Port = second.Path;
    QVERIFY(port.Open());
    QVERIFY(port.Connected());
    QVERIFY(port.Write("?"));
  }
};

QTEST_GUILESS_MAIN(TestSerialComPort)
#include "tst_serialcomport.moc"

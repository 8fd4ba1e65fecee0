// The link over a pseudo-terminal against the controller simulator, through
// the real serial port class.

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "cnc.h"
#include "serialcomport.h"
#include "simpty.h"

namespace {

// A fixture description file for when the installed one is not beside the tests.
const char* const FixtureSettings =
    "0|Step pulse time|usec||\n1|Step idle delay|msec||\n2|Step port invert|mask|,,,,,Z,Y,X|\n"
    "10|Status report options|mask|,,,,,,Buffer data,Machine position|\n13|Report in "
    "inches|boolean||\n"
    "22|Homing cycle|boolean||\n30|Maximum spindle speed|RPM||\n110|X maximum rate|mm/min||\n"
    "132|Z maximum travel|mm||\n";

struct TSession {
  explicit TSession(bool resetOnOpen = true) : Sim(Options(resetOnOpen)) {
    Sim.Model().SetBuildInfo("Lathe");
    QString error;
    Started = Sim.Start(&error);
    Error = error;
    if (!Started) return;
    TComPortSettings settings;
    settings.Port = Sim.SlavePath();
    Port = std::make_unique<TSerialComPort>(settings);
    Cnc = std::make_unique<TCNC>(Port.get());
    Cnc->OnLine = [this](const QString& line) { Lines << line; };
    Cnc->OnStatusReport = [this](const QString&) { ++Reports; };
    Cnc->OnConnectionLost = [this](const QString& reason) { Lost << reason; };
    Cnc->OnLinkProblem = [this](const QString& problem) { Problems << problem; };
  }
  static TSimOptions Options(bool resetOnOpen) {
    TSimOptions options;
    options.ResetOnOpen = resetOnOpen;
    return options;
  }
  // The status poll of the sender.
  void StartPolling() {
    QObject::connect(&Poll, &QTimer::timeout, [this] { Cnc->SendRealtime('?'); });
    Poll.start(50);
  }

  TSimPty Sim;
  bool Started = false;
  QString Error;
  std::unique_ptr<TSerialComPort> Port;
  std::unique_ptr<TCNC> Cnc;
  QTimer Poll;
  QStringList Lines, Lost, Problems;
  int Reports = 0;
};

constexpr int Patience = 10000;  // ms; generous for loaded and sanitized builds

}  // namespace

class TestLinkSim : public QObject {
  Q_OBJECT

  QTemporaryDir Dir;

  QString SettingsFile() {
    if (QFile::exists("grbl_settings.txt")) return QStringLiteral("grbl_settings.txt");
    const QString path = Dir.filePath("grbl_settings.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the fixture");
    file.write(FixtureSettings);
    return path;
  }

 private slots:
  // A board that does not reset when the port opens never greets: a few
  // seconds later one status request goes out, the report proves the
  // controller is there, and the link goes on as after a greeting.
  void boardThatNeverGreets() {
    TSession s(false);
    QVERIFY2(s.Started, qPrintable(s.Error));
    s.Cnc->LoadSettingDescriptions(SettingsFile());
    s.Cnc->GreetingTimer.start(200);  // instead of the few seconds of the panel
    QTRY_VERIFY_WITH_TIMEOUT(s.Cnc->Ready, Patience);
    QVERIFY(s.Lines.filter("Grbl").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(s.Cnc->SettingsPhase, quint8(2), Patience);
    QVERIFY(s.Sim.Model().LinesReceived().contains("$$"));
    QCOMPARE(s.Sim.ClientOpens(), 1);
  }

  void startupConversation() {
    TSession s;
    QVERIFY2(s.Started, qPrintable(s.Error));
    QVERIFY2(s.Cnc->Connected(), qPrintable(s.Port->ErrorText()));
    s.Cnc->LoadSettingDescriptions(SettingsFile());
    QVERIFY(!s.Cnc->Settings.empty());

    QTRY_VERIFY_WITH_TIMEOUT(s.Cnc->Ready, Patience);
    QVERIFY(s.Lines.first().contains("Grbl 1.1h"));

    QTRY_COMPARE_WITH_TIMEOUT(s.Cnc->SettingsPhase, quint8(2), Patience);
    for (const TCNCSetting& setting : s.Cnc->Settings) {
      QVERIFY2(!setting.Value.isEmpty(), qPrintable(setting.Number));
      QCOMPARE(StrToFloatC(setting.Value), s.Sim.Model().Setting(setting.Number.toInt()));
    }

    // The build information is asked for once the state is known.
    s.StartPolling();
    QTRY_VERIFY_WITH_TIMEOUT(!s.Cnc->Version.isEmpty(), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!s.Cnc->Options.isEmpty(), Patience);
    QVERIFY(s.Cnc->Version.startsWith("1.1h"));
    QCOMPARE(s.Cnc->MachineName, QString("Lathe"));
    QVERIFY(s.Cnc->Options.startsWith("OPT:"));
    QTRY_VERIFY_WITH_TIMEOUT(s.Cnc->PendingCommands.empty(), Patience);
    QVERIFY(s.Sim.Model().LinesReceived().contains("$$"));
    QVERIFY(s.Sim.Model().LinesReceived().contains("$I"));
    QCOMPARE(s.Cnc->State, QString("Idle"));
    QVERIFY(s.Reports > 0);
    QVERIFY(s.Problems.isEmpty());
  }

  // Received data waits in the port while a handler runs a nested event loop,
  // and is processed when the handler returns; the status poll goes on.
  void holdBackOnRealPort() {
    TSession s;
    QVERIFY2(s.Started, qPrintable(s.Error));
    QTRY_VERIFY_WITH_TIMEOUT(s.Cnc->Ready, Patience);

    int reportsDuringDialog = -1;
    int sentDuringDialog = 0;
    s.Cnc->OnOk = [&](const QString& tag, const QString&) {
      if (tag != "#dialog") return;
      const int before = s.Reports;
      QEventLoop dialog;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        s.Cnc->SendRealtime('?');
        ++sentDuringDialog;
        // Several reports wait in the port: enough seen.
        if (s.Port->BytesWaiting() > 60) dialog.quit();
      });
      poll.start(20);
      QTimer::singleShot(Patience, &dialog, &QEventLoop::quit);
      dialog.exec();
      reportsDuringDialog = s.Reports - before;
    };
    QVERIFY(s.Cnc->SendCommand("G4 P0", "#dialog"));
    QTRY_VERIFY_WITH_TIMEOUT(reportsDuringDialog >= 0, 2 * Patience);
    QCOMPARE(reportsDuringDialog, 0);
    QVERIFY(sentDuringDialog > 0);
    QTRY_VERIFY_WITH_TIMEOUT(s.Reports > 0, Patience);
    QCOMPARE(s.Port->BytesWaiting(), 0);
  }

  void portLoss() {
    TSession s;
    QVERIFY2(s.Started, qPrintable(s.Error));
    // No settings described: nothing is asked for, so no answer can take the entry.
    QTRY_VERIFY_WITH_TIMEOUT(s.Cnc->Ready, Patience);
    s.StartPolling();
    s.Cnc->SendCommand("G4 P10", "5");

    s.Sim.DropPort();
    QTRY_COMPARE_WITH_TIMEOUT(s.Lost.size(), 1, Patience);
    QVERIFY2(s.Lost.first().contains(s.Sim.SlavePath()), qPrintable(s.Lost.first()));
    QVERIFY(s.Cnc->ConnectionLost);
    QVERIFY(!s.Cnc->Connected());
    QCOMPARE(s.Cnc->PendingCommands.size(), size_t(1));

    // Polling goes on against the lost port: nothing written, no second notice.
    int sent = 0;
    s.Cnc->OnSent = [&](const QString&) { ++sent; };
    QTest::qWait(300);
    QCOMPARE(s.Lost.size(), 1);
    QCOMPARE(sent, 0);
    QVERIFY(s.Problems.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestLinkSim)
#include "tst_linksim.moc"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "cnc.h"
#include "fakecomport.h"

namespace {

// A link on an open fake port. "Quiet" links have greeted and know their
// settings and version already, so no line makes them send on their own.
struct TLink {
  explicit TLink(bool quiet = true) {
    RecordEvents(Cnc, Events);
    if (quiet) {
      Cnc.Ready = true;
      Cnc.SettingsPhase = 2;
      Cnc.Version = QStringLiteral("1.1h");
    }
  }
  void Pend(const QStringList& tags) {
    for (const QString& tag : tags) Cnc.PendingCommands.push_back({QStringLiteral("G4 P0"), tag});
  }
  TFakeComPort Port;
  TCNC Cnc{&Port};
  QStringList Events;
};

}  // namespace

class TestCNC : public QObject {
  Q_OBJECT

 private slots:
  void createOpensPort() {
    TFakeComPort port;
    port.IsOpen = true;  // open before: closed first, then opened again
    TCNC cnc(&port);
    QCOMPARE(port.Opens, 1);
    QVERIFY(cnc.Connected());
    QVERIFY(port.OnRxChar);
    QVERIFY(!cnc.Ready);
    QCOMPARE(cnc.SettingsPhase, quint8(0));

    TFakeComPort missing;
    missing.CanOpen = false;
    TCNC closed(&missing);
    QVERIFY(!closed.Connected());
  }

  void framing_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QByteArray>("rest");
    QTest::newRow("line in pieces")
        << QList<QByteArray>{"hel", "lo\r", "\n"} << QStringList{"Line:hello"} << QByteArray();
    QTest::newRow("several lines in one event")
        << QList<QByteArray>{"a\r\nb\r\n[MSG:c]\r\n"}
        << QStringList{"Line:a", "Line:b", "Message:[MSG:c]"} << QByteArray();
    QTest::newRow("lone line breaks")
        << QList<QByteArray>{"\r\n", "\n", "\r\r\n"} << QStringList{} << QByteArray();
    QTest::newRow("ok then half a report") << QList<QByteArray>{"ok\r\n<Idle|MPo"}
                                           << QStringList{"Ok:7:ok"} << QByteArray("<Idle|MPo");
    QTest::newRow("report completed later")
        << QList<QByteArray>{"ok\r\n<Idle|MPo", "s:1,2,3>\r\n"}
        << QStringList{"Ok:7:ok", "StateShown", "StateChanged", "StatusReport:Idle|MPos:1,2,3",
                       "Line:<Idle|MPos:1,2,3>"}
        << QByteArray();
    QTest::newRow("line feed alone ends a line")
        << QList<QByteArray>{"abc\nde"} << QStringList{"Line:abc"} << QByteArray("de");
    QTest::newRow("carriage returns inside removed")
        << QList<QByteArray>{"a\rb\r\n"} << QStringList{"Line:ab"} << QByteArray();
  }
  void framing() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, expected);
    QFETCH(QByteArray, rest);
    TLink link;
    link.Pend({"7"});
    for (const QByteArray& chunk : chunks) link.Port.Receive(chunk);
    QCOMPARE(link.Events, expected);
    QCOMPARE(link.Cnc.RxBuffer, rest);
  }

  void classification_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("pendingAfter");
    QTest::newRow("ok takes the oldest")
        << "ok" << QStringList{"1", "2"} << QStringList{"Ok:1:ok"} << 1;
    QTest::newRow("ok without pending frees nothing and is told")
        << "ok" << QStringList{}
        << QStringList{"Problem:An \"ok\" came from the controller with no command waiting for an "
                       "answer; not taken as one"}
        << 0;
    // An answer is the whole line: lines that merely hold "ok" answer nothing.
    QTest::newRow("error then ok is an error")
        << "error:20 ok" << QStringList{"1", "2"} << QStringList{"Error:1:error:20 ok"} << 1;
    QTest::newRow("ok inside a version line")
        << "[VER:1.1h.20190825:Brooklyn]" << QStringList{"#buildinfo"}
        << QStringList{"Line:[VER:1.1h.20190825:Brooklyn]"} << 1;
    QTest::newRow("tok") << "tok" << QStringList{"1"} << QStringList{"Line:tok"} << 1;
    QTest::newRow("broken") << "broken" << QStringList{"1"} << QStringList{"Line:broken"} << 1;
    QTest::newRow("message holding ok")
        << "[MSG:look]" << QStringList{"1"} << QStringList{"Message:[MSG:look]"} << 1;
    QTest::newRow("ok with a space") << "ok " << QStringList{"1"} << QStringList{"Line:ok "} << 1;
    // The controller answers every line once: the lines after a failing one
    // keep their entries for their own answers.
    QTest::newRow("error answers the oldest only")
        << "error:20" << QStringList{"1", "2", "3"} << QStringList{"Error:1:error:20"} << 2;
    QTest::newRow("error without pending told")
        << "error:20" << QStringList{}
        << QStringList{"Problem:\"error:20\" came from the controller with no command waiting for "
                       "an answer"}
        << 0;
    // The state word follows: every alarm leaves the controller in Alarm.
    QTest::newRow("alarm answers no line")
        << "ALARM:1" << QStringList{"5", "6", "7"}
        << QStringList{"Alarm:5:ALARM:1", "StateShown", "StateChanged"} << 3;
    QTest::newRow("alarm without pending dropped")
        << "ALARM:1" << QStringList{} << QStringList{"StateShown", "StateChanged"} << 0;
    QTest::newRow("message only") << "[MSG:Pgm End]" << QStringList{"1"}
                                  << QStringList{"Message:[MSG:Pgm End]"} << 1;
    QTest::newRow("anything else")
        << "[GC:G0 G54 G17]" << QStringList{"1"} << QStringList{"Line:[GC:G0 G54 G17]"} << 1;
    QTest::newRow("case-sensitive tests")
        << "OK Error:1 alarm:2" << QStringList{"1"} << QStringList{"Line:OK Error:1 alarm:2"} << 1;
    QTest::newRow("status report then line")
        << "<Idle|MPos:0.000,0.000,0.000|FS:0,0>" << QStringList{"1"}
        << QStringList{"StateShown", "StateChanged",
                       "StatusReport:Idle|MPos:0.000,0.000,0.000|FS:0,0",
                       "Line:<Idle|MPos:0.000,0.000,0.000|FS:0,0>"}
        << 1;
  }
  void classification() {
    QFETCH(QString, line);
    QFETCH(QStringList, pending);
    QFETCH(QStringList, expected);
    QFETCH(int, pendingAfter);
    TLink link;
    link.Pend(pending);
    link.Port.Receive(line.toLatin1() + "\r\n");
    QCOMPARE(link.Events, expected);
    QCOMPARE(int(link.Cnc.PendingCommands.size()), pendingAfter);
  }

  // The buffer field of a status report: more bytes waiting in the
  // controller than the panel has sent without an answer means an answer
  // was taken that was none; told once until the counts agree.
  void receiveCountChecked() {
    TLink link;
    link.Pend({"1", "2"});  // two "G4 P0" lines: 12 bytes
    const auto report = [&link](int free) {
      link.Events.clear();
      link.Port.Receive(
          QStringLiteral("<Run|MPos:0.000,0.000,0.000|Bf:10,%1|FS:0,0>\r\n").arg(free).toLatin1());
      return link.Events.contains(QStringLiteral("CountMismatch"));
    };
    QVERIFY(!report(128 - 12));
    QVERIFY(!report(128));
    QVERIFY(report(128 - 30));
    QVERIFY(!report(128 - 30));  // told once
    QVERIFY(!report(128 - 6));
    QVERIFY(report(128 - 30));  // again after the counts agreed
  }

  void identityLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("machineName");
    QTest::addColumn<QString>("options");
    QTest::newRow("welcome") << "Grbl 1.1h ['$' for help]" << true << ""
                             << ""
                             << "";
    QTest::newRow("version without name") << "[VER:1.1h.20190825:]" << false << "1.1h.20190825"
                                          << ""
                                          << "";
    QTest::newRow("version with name") << "[VER:1.1h.20190825:Lathe]" << false << "1.1h.20190825"
                                       << "Lathe"
                                       << "";
    QTest::newRow("options") << "[OPT:VNMZL,15,128]" << false << ""
                             << ""
                             << "OPT:VNMZL,15,128";
    QTest::newRow("all three in one line") << "Grbl [VER:2:x] [OPT:V]" << true << "2"
                                           << "x [OPT"
                                           << "Grbl VER:2:x OPT:V";
  }
  void identityLines() {
    QFETCH(QString, line);
    QFETCH(bool, ready);
    QFETCH(QString, version);
    QFETCH(QString, machineName);
    QFETCH(QString, options);
    TLink link(false);
    link.Cnc.SettingsPhase = 1;  // no automatic requests in this test
    link.Cnc.ProcessLine(line);
    QCOMPARE(link.Cnc.Ready, ready);
    QCOMPARE(link.Cnc.Version, version);
    QCOMPARE(link.Cnc.MachineName, machineName);
    QCOMPARE(link.Cnc.Options, options);
    QCOMPARE(link.Events, QStringList{"Line:" + line});
  }

  void budget_data() {
    QTest::addColumn<QStringList>("pending");  // command|tag
    QTest::addColumn<int>("pendingLength");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("125 with nothing pending") << QStringList{} << 0 << 125 << true;
    QTest::newRow("126 with nothing pending") << QStringList{} << 0 << 126 << false;
    QTest::newRow("far too long") << QStringList{} << 0 << 300 << false;
    QTest::newRow("one entry, fits") << QStringList{"G1 X10|12"} << 11 << 114 << true;
    QTest::newRow("one entry, one too many") << QStringList{"G1 X10|12"} << 11 << 115 << false;
    QTest::newRow("two entries, fits")
        << QStringList{"G0 X0|0", "G1 Z-1 F100|1"} << 24 << 101 << true;
    QTest::newRow("two entries, refused")
        << QStringList{"G0 X0|0", "G1 Z-1 F100|1"} << 24 << 102 << false;
  }
  void budget() {
    QFETCH(QStringList, pending);
    QFETCH(int, pendingLength);
    QFETCH(int, lineLength);
    QFETCH(bool, accepted);
    TLink link;
    for (const QString& entry : pending)
      link.Cnc.PendingCommands.push_back({entry.section(u'|', 0, 0), entry.section(u'|', 1)});
    QCOMPARE(link.Cnc.PendingLength(), pendingLength);

    const QString line(lineLength, u'G');
    QCOMPARE(link.Cnc.SendCommand(line, "t"), accepted);
    QCOMPARE(int(link.Cnc.PendingCommands.size()), pending.size() + (accepted ? 1 : 0));
    QCOMPARE(link.Port.Written, accepted ? line.toLatin1() + '\n' : QByteArray());
    QCOMPARE(link.Events, accepted ? QStringList{"Sent:" + line + "\n"} : QStringList{});
    if (accepted) QCOMPARE(link.Cnc.PendingCommands.back().Tag, QString("t"));
  }

  // Before the welcome nothing is written, yet the entry is queued and the
  // next ok is matched to it.
  void commandBeforeWelcome() {
    TLink link(false);
    QVERIFY(link.Cnc.SendCommand("G0 X1", "3"));
    link.Cnc.SendLine("$$");
    link.Cnc.SendRealtime('?');
    QVERIFY(link.Port.Written.isEmpty());
    QVERIFY(link.Events.isEmpty());
    link.Port.Receive("ok\r\n");
    QCOMPARE(link.Events, QStringList{"Ok:3:ok"});
  }

  // A closed port writes nothing, and a command is not queued: an entry
  // that can never be written would take the answer of a later one.
  void closedPortWritesNothing() {
    TFakeComPort port;
    port.CanOpen = false;
    TCNC cnc(&port);
    QStringList events;
    RecordEvents(cnc, events);
    cnc.Ready = true;
    cnc.SendLine("G0 X1");
    cnc.SendRealtime('!');
    QVERIFY(!cnc.SendCommand("G0 X2", "1"));
    QVERIFY(cnc.PendingCommands.empty());
    QVERIFY(port.Written.isEmpty());
    QVERIFY(events.isEmpty());
  }

  void sendRealtime_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("shown");
    QTest::newRow("status request") << QByteArray("?") << "?\n";
    QTest::newRow("resume") << QByteArray("~") << "~\n";
    QTest::newRow("soft reset below 128") << QByteArray("\x18") << "\x18\n";
    QTest::newRow("spindle stop") << QByteArray("\x9E") << "x9E\n";
    QTest::newRow("jog cancel") << QByteArray("\x85") << "x85\n";
  }
  void sendRealtime() {
    QFETCH(QByteArray, command);
    QFETCH(QString, shown);
    TLink link;
    link.Cnc.SendRealtime(command);
    QCOMPARE(link.Port.Written, command);
    QCOMPARE(link.Events, QStringList{"Sent:" + shown});
    QVERIFY(link.Cnc.PendingCommands.empty());
  }

  void sendLine() {
    TLink link;
    link.Cnc.SendLine("G0 X1");
    QCOMPARE(link.Port.Written, QByteArray("G0 X1\n"));
    QCOMPARE(link.Events, QStringList{"Sent:G0 X1\n"});
    QVERIFY(link.Cnc.PendingCommands.empty());
  }

  void failedWriteReported() {
    TLink link;
    link.Port.FailWrites = true;
    link.Cnc.SendLine("G0 X1");
    QCOMPARE(link.Events.size(), 2);
    QVERIFY(link.Events.first().startsWith("Problem:"));
    QVERIFY(link.Events.first().contains("G0 X1"));
    QVERIFY(link.Events.first().contains("fake0"));
    QVERIFY(link.Events.first().contains("device busy"));
    QCOMPARE(link.Events[1], QString("WriteFault"));
  }

  // A command the port refuses is not queued: no answer will come for it.
  // A command the port takes only in part leaves the first part in the
  // controller, which would join it to the next line: no line goes out
  // until the controller has greeted again after a reset.
  void refusedAndCutWrites() {
    TLink link;
    link.Pend({"1"});
    link.Port.FailWrites = true;
    QVERIFY(!link.Cnc.SendCommand("G0 X1", "2"));
    QCOMPARE(link.Cnc.PendingCommands.size(), size_t(1));
    QCOMPARE(link.Events.last(), QString("WriteFault"));
    QVERIFY(!link.Cnc.LineCut);

    link.Port.FailWrites = false;
    link.Port.TakeAtMost = 3;
    QVERIFY(!link.Cnc.SendCommand("G1 X-5 Z-1", "3"));
    QCOMPARE(link.Port.Written, QByteArray("G1 "));
    QCOMPARE(link.Cnc.PendingCommands.size(), size_t(1));
    QCOMPARE(link.Events.last(), QString("WriteFault:cut"));
    QVERIFY(link.Events[link.Events.size() - 2].contains("3 of the 11 bytes"));

    link.Events.clear();
    QVERIFY(!link.Cnc.SendCommand("G0 X0", "4"));
    link.Cnc.SendLine("$$");
    QCOMPARE(link.Port.Written, QByteArray("G1 "));
    link.Cnc.SendRealtime('!');  // real-time bytes still go: they stop the machine
    link.Cnc.SendRealtime(char(0x18));
    QCOMPARE(link.Port.Written, QByteArray("G1 !\x18"));
    link.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(link.Cnc.SendCommand("G0 X0", "4"));
    QVERIFY(link.Port.Written.endsWith("G0 X0\n"));
  }

  // After the soft-reset byte the controller drops what reaches it while it
  // starts again: lines wait for its greeting.
  void linesWaitForTheGreetingAfterAReset() {
    TLink link;
    link.Cnc.SendRealtime(char(0x18));
    QVERIFY(link.Cnc.HeldUntilGreeting);
    QVERIFY(!link.Cnc.SendCommand("M8", "#flood"));
    QVERIFY(link.Cnc.PendingCommands.empty());
    QCOMPARE(link.Port.Written, QByteArray("\x18"));
    link.Port.Receive("ok\r\n\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(link.Cnc.SendCommand("M8", "#flood"));
    QCOMPARE(link.Port.Written, QByteArray("\x18M8\n"));
  }

  // Setting writes still waiting are dropped, with a message, when the
  // controller is reset or greets, and when the connection is lost: they
  // must not go out later behind unrelated commands.
  void waitingSettingWritesDropped_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("soft reset") << "reset";
    QTest::newRow("greeting") << "greeting";
    QTest::newRow("connection lost") << "lost";
  }
  void waitingSettingWritesDropped() {
    QFETCH(QString, event);
    TLink link;
    for (const char* line : {"0|a|u||10", "1|b|u||25", "2|c|u||0"})
      link.Cnc.Settings.emplace_back(QString::fromLatin1(line));
    link.Cnc.WriteSettings();
    QCOMPARE(link.Port.TakeLines(), QStringList{"$0=10"});
    QCOMPARE(link.Cnc.SettingWritesWaiting(), size_t(2));
    if (event == "reset") link.Cnc.SendRealtime(char(0x18));
    if (event == "greeting") link.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    if (event == "lost") link.Port.Lose("gone");
    QCOMPARE(link.Cnc.SettingWritesWaiting(), size_t(0));
    // A lost connection names them in its own message, which the operator
    // reads first; a reset in a message of their own.
    const QStringList problems =
        link.Events.filter(event == "lost" ? "ConnectionLost:" : "Problem:");
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().contains("$1=25, $2=0"), qPrintable(problems.first()));
    if (event == "lost") {
      QVERIFY(
          problems.first().startsWith("ConnectionLost:Connection to the controller lost: gone"));
      QVERIFY(link.Events.filter("Problem:").isEmpty());
    }
    link.Port.Written.clear();
    link.Port.Receive("ok\r\n");  // the answer to $0=10 sends nothing more
    QVERIFY(link.Port.Written.isEmpty());
  }

  // A board that does not reset when the port opens never greets: one
  // status request goes out, and the report that answers it lets the link
  // go on as after a greeting. Nothing more is sent when nothing answers.
  void silentBoardIsAskedForItsStatus() {
    TLink link(false);
    link.Cnc.Settings.emplace_back(QStringLiteral("0|Step pulse|usec||"));
    QVERIFY(link.Cnc.GreetingTimer.isActive());
    QCOMPARE(link.Cnc.GreetingTimer.interval(), TCNC::GreetingWaitMs);
    link.Cnc.GreetingTimer.start(10);
    QTRY_COMPARE(link.Port.Written, QByteArray("?"));
    QVERIFY(!link.Cnc.Ready);
    QTest::qWait(50);
    QCOMPARE(link.Port.Written, QByteArray("?"));
    link.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
    QVERIFY(link.Cnc.Ready);
    QCOMPARE(link.Port.WrittenLines(), (QStringList{"?$$"}));

    TLink greeted(false);
    greeted.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(!greeted.Cnc.GreetingTimer.isActive());
  }

  // A report whose "WCO:" changed derives WorkPos from the offset before;
  // the tool offsets need the position with the new one.
  void currentWorkPosUsesTheNewestOffset() {
    TLink link;
    link.Port.Receive("<Idle|MPos:-10.000,0.000,-5.000|FS:0,0|WCO:-1.250,0.000,2.500>\r\n");
    QCOMPARE(link.Cnc.WorkPos, (TAxisTriple{-10, 0, -5}));
    QCOMPARE(link.Cnc.CurrentWorkPos(), (TAxisTriple{-8.75, 0, -7.5}));
    link.Port.Receive("<Idle|WPos:3.000,0.000,4.000|FS:0,0>\r\n");
    QCOMPARE(link.Cnc.CurrentWorkPos(), (TAxisTriple{3, 0, 4}));
  }

  void startupConversation() {
    TLink link(false);
    for (const char* number : {"0", "1", "10"})
      link.Cnc.Settings.emplace_back(QString(number) + "|name|unit||");

    link.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QVERIFY(link.Cnc.Ready);
    QCOMPARE(link.Cnc.SettingsPhase, quint8(1));
    QCOMPARE(link.Port.WrittenLines(), QStringList{"$$"});

    link.Port.Receive("$0=10\r\n$1=25\r\n");
    QCOMPARE(link.Cnc.SettingsPhase, quint8(1));
    link.Port.Receive("$10=1\r\nok\r\n");
    QCOMPARE(link.Cnc.SettingsPhase, quint8(2));
    // The state is not known yet, so the build information waits for it.
    QCOMPARE(link.Port.WrittenLines(), QStringList{"$$"});

    link.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
    QCOMPARE(link.Port.WrittenLines(), (QStringList{"$$", "$I"}));
    QCOMPARE(link.Cnc.PendingCommands.front().Tag, QString("#buildinfo"));

    QVERIFY(link.Events.contains("Ok:#settings:ok"));
    link.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n");  // asked once only
    QCOMPARE(link.Port.WrittenLines(), (QStringList{"$$", "$I"}));
    link.Port.Receive("[VER:1.1h.20190825:Lathe]\r\n[OPT:V,15,128]\r\nok\r\n");
    QCOMPARE(link.Cnc.Version, QString("1.1h.20190825"));
    QCOMPARE(link.Cnc.MachineName, QString("Lathe"));
    QCOMPARE(link.Cnc.Options, QString("OPT:V,15,128"));
    QVERIFY(link.Events.contains("Ok:#buildinfo:ok"));
    link.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
    QCOMPARE(link.Port.WrittenLines(), (QStringList{"$$", "$I"}));
  }

  // Values given by the description file: the settings are never asked for.
  void settingsKnownFromFile() {
    TLink link(false);
    link.Cnc.Settings.emplace_back("0|Step pulse|usec||10");
    link.Port.Receive("Grbl 1.1h ['$' for help]\r\n");
    QCOMPARE(link.Cnc.SettingsPhase, quint8(2));
    QVERIFY(link.Port.Written.isEmpty());
  }

  void requestsDependOnState_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("settingsSent");
    QTest::addColumn<bool>("buildInfoSent");
    QTest::newRow("Idle") << "Idle" << true << true;
    QTest::newRow("Alarm") << "Alarm" << true << true;
    QTest::newRow("Run") << "Run" << false << false;
    QTest::newRow("Jog") << "Jog" << false << false;
    QTest::newRow("Hold:0") << "Hold:0" << true << false;
    QTest::newRow("unknown yet") << "" << true << false;
  }
  void requestsDependOnState() {
    QFETCH(QString, state);
    QFETCH(bool, settingsSent);
    QFETCH(bool, buildInfoSent);
    TLink link;
    link.Cnc.State = state;
    link.Cnc.RequestSettings();
    QCOMPARE(link.Cnc.SettingsPhase, quint8(1));
    QCOMPARE(link.Port.WrittenLines().contains("$$"), settingsSent);
    link.Cnc.RequestBuildInfo();
    QCOMPARE(link.Port.WrittenLines().contains("$I"), buildInfoSent);
    // Each has its entry: its "ok" answers it, not the line after it.
    QCOMPARE(link.Cnc.PendingCommands.size(), size_t(settingsSent) + size_t(buildInfoSent));
  }

  // A handler that runs a nested event loop (a modal dialog) holds back every
  // later received line until it returns; timers and writes go on meanwhile.
  void holdBackDuringNestedLoop() {
    TLink link;
    link.Pend({"1", "2", "3"});
    QStringList seenAtQuit;
    link.Cnc.OnOk = [&](const QString& tag, const QString&) {
      link.Events << "Ok:" + tag;
      if (tag != "1") return;
      QEventLoop dialog;
      QTimer::singleShot(0, &dialog, [&] {
        link.Port.Receive("ok\r\n[MSG:during]\r\n");
        link.Cnc.SendRealtime('?');
        QTimer::singleShot(0, &dialog, [&] {
          link.Port.Receive("ok\r\n");
          QTimer::singleShot(0, &dialog, [&] {
            seenAtQuit = link.Events;
            dialog.quit();
          });
        });
      });
      dialog.exec();
    };
    link.Port.Receive("ok\r\nline after\r\n");

    QCOMPARE(seenAtQuit, (QStringList{"Ok:1", "Sent:?\n"}));
    QCOMPARE(link.Port.Written, QByteArray("?"));
    QCOMPARE(link.Events, (QStringList{"Ok:1", "Sent:?\n", "Line:line after", "Ok:2",
                                       "Message:[MSG:during]", "Ok:3"}));
    QVERIFY(link.Port.Incoming.isEmpty());
    QVERIFY(link.Cnc.PendingCommands.empty());
  }

  void portLost() {
    TLink link;
    link.Pend({"1", "2"});
    link.Port.Receive("<Idle|MPo");
    link.Port.Lose("fake0: device gone");
    link.Port.Lose("fake0: device gone");  // the port may complain again
    QCOMPARE(link.Events.size(), 1);
    QVERIFY(link.Events.first().startsWith("ConnectionLost:"));
    QVERIFY(link.Events.first().contains("device gone"));
    QVERIFY(link.Cnc.ConnectionLost);
    QVERIFY(!link.Cnc.Connected());

    // Nothing is written any more; what was there stays.
    link.Cnc.SendLine("G0 X1");
    link.Cnc.SendRealtime('?');
    QVERIFY(link.Port.Written.isEmpty());
    QCOMPARE(link.Cnc.PendingCommands.size(), size_t(2));
    QCOMPARE(link.Cnc.RxBuffer, QByteArray("<Idle|MPo"));
    QCOMPARE(link.Events.size(), 1);
  }

  // After a lost port the link opens it again, quietly, every tick of its
  // one-second timer; once it opens, the link starts over as at start-up:
  // the controller that answers there (a board that resets greets, one
  // that does not answers the status request) is asked for its settings
  // and build information again.
  void reopensLostPortAndStartsOver_data() {
    QTest::addColumn<QByteArray>("firstAnswer");
    QTest::newRow("greeting") << QByteArray("\r\nGrbl 1.1h ['$' for help]\r\n");
    QTest::newRow("board without reset") << QByteArray("<Idle|MPos:0,0,0|FS:0,0>\r\n");
  }
  void reopensLostPortAndStartsOver() {
    QFETCH(QByteArray, firstAnswer);
    TLink link(false);
    link.Cnc.Settings.emplace_back(QStringLiteral("0|Step pulse|usec||"));
    link.Cnc.Settings.emplace_back(QStringLiteral("13|Report in inches|boolean||0"));
    link.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n$0=10\r\n$13=1\r\n");
    link.Port.Receive("[VER:1.1h.20190825:Lathe]\r\n<Hold:0|MPos:1,2,3|FS:0,0>\r\n");
    QCOMPARE(link.Cnc.MachineName, QStringLiteral("Lathe"));
    link.Pend({"5"});
    link.Port.Receive("<Idle|MPo");
    link.Port.Lose("fake0: device removed");
    QVERIFY(link.Cnc.ReopenTimer.isActive());
    QCOMPARE(link.Cnc.ReopenTimer.interval(), 1000);
    link.Events.clear();
    link.Port.Written.clear();

    link.Port.CanOpen = false;
    link.Cnc.TryReopen();
    link.Cnc.TryReopen();
    QCOMPARE(link.Port.Opens, 3);
    QCOMPARE(link.Events, QStringList());  // quietly
    QVERIFY(link.Cnc.ConnectionLost && link.Cnc.ReopenTimer.isActive());

    link.Port.CanOpen = true;
    link.Cnc.TryReopen();
    QCOMPARE(link.Events, QStringList{"PortReopened"});
    QVERIFY(!link.Cnc.ReopenTimer.isActive());
    QVERIFY(link.Cnc.Connected() && !link.Cnc.ConnectionLost && !link.Cnc.Ready);
    QVERIFY(link.Cnc.PendingCommands.empty());
    QVERIFY(link.Cnc.RxBuffer.isEmpty());
    QVERIFY(link.Cnc.State.isEmpty());
    QVERIFY(link.Cnc.Version.isEmpty() && link.Cnc.MachineName.isEmpty());
    QCOMPARE(link.Cnc.SettingsPhase, quint8(0));
    QCOMPARE(link.Cnc.Settings[0].Value, QString());
    QCOMPARE(link.Cnc.Settings[1].Value, QStringLiteral("0"));  // as described
    QVERIFY(link.Cnc.GreetingTimer.isActive());
    QVERIFY(link.Port.Written.isEmpty());

    link.Port.Receive(firstAnswer);
    QCOMPARE(link.Events.count("ControllerBack"), 1);
    QCOMPARE(link.Port.TakeLines(), QStringList{"$$"});
    link.Port.Receive("$0=10\r\n<Idle|MPos:0,0,0|FS:0,0>\r\n");
    QVERIFY(link.Port.TakeLines().contains("$I"));
    link.Port.Receive("[VER:1.1h.20190825:Mill]\r\nok\r\n");
    QCOMPARE(link.Cnc.MachineName, QStringLiteral("Mill"));
    // A later reset of the controller is no return.
    link.Port.Receive("\r\nGrbl 1.1h ['$' for help]\r\n");
    QCOMPARE(link.Events.count("ControllerBack"), 1);
  }

  // Lines already received when the port fails are still processed.
  void portLostWhileHandlingLines() {
    TLink link;
    link.Cnc.OnLine = [&](const QString& line) {
      link.Events << "Line:" + line;
      if (line == "a") link.Port.Lose("gone");
    };
    link.Port.Receive("a\r\nb\r\n");
    QCOMPARE(link.Events,
             (QStringList{"Line:a", "ConnectionLost:Connection to the controller lost: gone",
                          "Line:b"}));
  }

  // A line written while a reset's greeting waits unread would run after the
  // reset, and the greeting would then drop its entry: no line goes until
  // the greeting is handled.
  void noLineWhileGreetingUnread_data() {
    QTest::addColumn<QByteArray>("sameRead");
    QTest::addColumn<QByteArray>("duringDialog");
    QTest::addColumn<bool>("written");
    QTest::newRow("greeting later in the same read")
        << QByteArray("ok\r\n\r\nGrbl 1.1h ['$' for help]\r\n") << QByteArray() << false;
    QTest::newRow("greeting while the dialog is open")
        << QByteArray("ok\r\n") << QByteArray("\r\nGrbl 1.1h ['$' for help]\r\n") << false;
    QTest::newRow("greeting cut between the two")
        << QByteArray("ok\r\nGr") << QByteArray("bl 1.1h ['$' for help]\r\n") << false;
    QTest::newRow("other lines waiting")
        << QByteArray("ok\r\n[MSG:Grb]\r\n") << QByteArray("<Idle|MPos:0,0,0|FS:0,0>\r\n") << true;
  }
  void noLineWhileGreetingUnread() {
    QFETCH(QByteArray, sameRead);
    QFETCH(QByteArray, duringDialog);
    QFETCH(bool, written);
    TLink link;
    link.Pend({"1"});
    link.Port.Written.clear();
    bool taken = false;
    link.Cnc.OnOk = [&](const QString&, const QString&) {
      QEventLoop dialog;
      QTimer::singleShot(0, &dialog, [&] {
        if (!duringDialog.isEmpty()) link.Port.Receive(duringDialog);
        taken = link.Cnc.SendCommand("G0 X1", "move");
        dialog.quit();
      });
      dialog.exec();
    };
    link.Port.Receive(sameRead);
    QCOMPARE(taken, written);
    QCOMPARE(link.Port.Written, written ? QByteArray("G0 X1\n") : QByteArray());
    // Once the greeting is handled, lines go again.
    link.Cnc.OnOk = nullptr;
    link.Port.Written.clear();
    QVERIFY(link.Cnc.SendCommand("G0 X2", "move"));
    QVERIFY(link.Port.Written.endsWith("G0 X2\n"));
  }

  // Lines held back by a nested loop are not lost when the port fails then.
  void heldBackLinesSurvivePortLoss() {
    TLink link;
    link.Pend({"1", "2"});
    link.Cnc.OnOk = [&](const QString& tag, const QString&) {
      link.Events << "Ok:" + tag;
      if (tag != "1") return;
      QEventLoop dialog;
      QTimer::singleShot(0, &dialog, [&] {
        link.Port.Receive("ok\r\n");
        link.Port.Lose("gone");
        dialog.quit();
      });
      dialog.exec();
    };
    link.Port.Receive("ok\r\n");
    QCOMPARE(
        link.Events,
        (QStringList{"Ok:1", "ConnectionLost:Connection to the controller lost: gone", "Ok:2"}));
  }

  void overlongLineDropped() {
    TLink link;
    link.Pend({"1"});
    for (int i = 0; i < 10; ++i) {
      link.Port.Receive(QByteArray(1000, 'x'));
      QVERIFY(link.Cnc.RxBuffer.size() <= TCNC::RxBufferLimit);
    }
    QCOMPARE(link.Events.size(), 1);
    QVERIFY(link.Events.first().startsWith("Problem:"));
    QVERIFY(link.Events.first().contains("xxxx"));

    // The rest of the overlong line up to its line feed goes too.
    link.Port.Receive("yyy\r\nok\r\n");
    QCOMPARE(link.Events.mid(1), QStringList{"Ok:1:ok"});

    // A later overlong line is reported again, also when it comes whole.
    link.Port.Receive(QByteArray(TCNC::RxBufferLimit + 1, 'z') + "\r\nhello\r\n");
    QCOMPARE(link.Events.size(), 4);
    QVERIFY(link.Events[2].startsWith("Problem:"));
    QCOMPARE(link.Events[3], QString("Line:hello"));
  }

  // What an overlong line leaves (its report, the buffer) does not depend on
  // how the port cut it; nothing of a dropped line is kept.
  void overlongLineAlikeInPieces() {
    const QByteArray bytes = QByteArray(TCNC::RxBufferLimit + 500, 'x') + "\r\n" +
                             QByteArray(TCNC::RxBufferLimit + 300, 'y');
    TLink whole;
    whole.Port.Receive(bytes);
    TLink pieces;
    for (qsizetype at = 0; at < bytes.size(); at += 1000) pieces.Port.Receive(bytes.mid(at, 1000));
    QCOMPARE(whole.Events.size(), 2);
    QCOMPARE(pieces.Events, whole.Events);
    QCOMPARE(whole.Cnc.RxBuffer, QByteArray());
    QCOMPARE(pieces.Cnc.RxBuffer, QByteArray());
  }

  // A malformed number ends the report at that field; no report or line
  // event, the problem is reported and the following lines still count.
  void malformedStatusReport() {
    TLink link;
    link.Pend({"4"});
    link.Port.Receive("<Idle|MPos:1,x,3|FS:5,5>\r\nok\r\n[MSG:after]\r\n");
    QCOMPARE(link.Events.size(), 5);
    QCOMPARE(link.Events.mid(0, 2), (QStringList{"StateShown", "StateChanged"}));
    QVERIFY(link.Events[2].startsWith("Problem:"));
    QVERIFY(link.Events[2].contains("<Idle|MPos:1,x,3|FS:5,5>"));
    QVERIFY(link.Events[2].contains("\"x\""));
    QCOMPARE(link.Events.mid(3), (QStringList{"Ok:4:ok", "Message:[MSG:after]"}));
    QCOMPARE(link.Cnc.MachinePos.X, 1.0);
    QCOMPARE(link.Cnc.FeedRate, 0.0);
  }

  // An error thrown by a handler does not reach the event loop.
  void handlerErrorReported() {
    TLink link;
    link.Cnc.OnLine = [&](const QString& line) {
      if (line == "bad") throw std::runtime_error("handler failed");
      link.Events << "Line:" + line;
    };
    link.Port.Receive("bad\r\ngood\r\n");
    QCOMPARE(link.Events.size(), 2);
    QVERIFY(link.Events[0].contains("bad"));
    QVERIFY(link.Events[0].contains("handler failed"));
    QCOMPARE(link.Events[1], QString("Line:good"));
  }
};

QTEST_GUILESS_MAIN(TestCNC)
#include "tst_cnc.moc"

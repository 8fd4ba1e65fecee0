// The machine command set: the exact bytes written for each operation in
// each controller state, the tag of queued commands and the status that
// comes with them.
#include <QtTest>
#include <map>

#include "senderrig.h"

// This makes TGCodeSenderStatus usable as a data column and with QFETCH.
Q_DECLARE_METATYPE(TGCodeSenderStatus)

namespace {

using TOperation = std::function<void(TGCodeSender&)>;

// The map sends each row's operation name to a call on the sender. Rows name these keys, and at()
// throws on a name that is missing. The three Jog entries differ only in feed: a valid one, NaN,
// and a negative one.
const std::map<QString, TOperation>& Operations() {
  static const std::map<QString, TOperation> operations{
      {"Home", [](TGCodeSender& s) { s.Home(); }},
      {"KillAlarm", [](TGCodeSender& s) { s.KillAlarm(); }},
      {"RequestBuildInfo", [](TGCodeSender& s) { s.RequestBuildInfo(); }},
      {"SendUserCommand",
       [](TGCodeSender& s) { s.SendUserCommand(QStringLiteral("G0 X1 (as typed)")); }},
      {"Jog", [](TGCodeSender& s) { s.Jog(QStringLiteral("X-0.10"), 250); }},
      {"Jog(NaN feed)", [](TGCodeSender& s) { s.Jog(QStringLiteral("X-0.10"), qQNaN()); }},
      {"Jog(negative feed)", [](TGCodeSender& s) { s.Jog(QStringLiteral("X-0.10"), -1); }},
      {"CoolantOff", [](TGCodeSender& s) { s.CoolantOff(); }},
      {"FloodOn", [](TGCodeSender& s) { s.FloodOn(); }},
      {"MistOn", [](TGCodeSender& s) { s.MistOn(); }},
      {"SetSpindleSpeed", [](TGCodeSender& s) { s.SetSpindleSpeed(1200); }},
      {"SpindleCW", [](TGCodeSender& s) { s.SpindleCW(); }},
      {"SpindleCCW", [](TGCodeSender& s) { s.SpindleCCW(); }},
      {"SpindleStop", [](TGCodeSender& s) { s.SpindleStop(); }},
      {"FeedHold", [](TGCodeSender& s) { s.FeedHold(); }},
      {"CycleStart", [](TGCodeSender& s) { s.CycleStart(); }},
      {"ResumeAndStop", [](TGCodeSender& s) { s.ResumeAndStop(); }},
      {"SoftReset", [](TGCodeSender& s) { s.SoftReset(); }},
      {"PollStatus", [](TGCodeSender& s) { s.PollStatus(); }},
      {"ToggleSpindleStop", [](TGCodeSender& s) { s.ToggleSpindleStop(); }},
      {"JogCancel", [](TGCodeSender& s) { s.JogCancel(); }},
      {"SetRapidOverride(100)", [](TGCodeSender& s) { s.SetRapidOverride(100); }},
      {"SetRapidOverride(50)", [](TGCodeSender& s) { s.SetRapidOverride(50); }},
      {"SetRapidOverride(25)", [](TGCodeSender& s) { s.SetRapidOverride(25); }},
      {"SetRapidOverride(75)", [](TGCodeSender& s) { s.SetRapidOverride(75); }},
      {"FeedOverrideStep(1)", [](TGCodeSender& s) { s.FeedOverrideStep(1); }},
      {"FeedOverrideStep(2)", [](TGCodeSender& s) { s.FeedOverrideStep(2); }},
      {"FeedOverrideStep(3)", [](TGCodeSender& s) { s.FeedOverrideStep(3); }},
      {"FeedOverrideStep(4)", [](TGCodeSender& s) { s.FeedOverrideStep(4); }},
      {"FeedOverrideStep(5)", [](TGCodeSender& s) { s.FeedOverrideStep(5); }},
      {"FeedOverrideStep(6)", [](TGCodeSender& s) { s.FeedOverrideStep(6); }},
      {"SpindleOverrideStep(1)", [](TGCodeSender& s) { s.SpindleOverrideStep(1); }},
      {"SpindleOverrideStep(2)", [](TGCodeSender& s) { s.SpindleOverrideStep(2); }},
      {"SpindleOverrideStep(3)", [](TGCodeSender& s) { s.SpindleOverrideStep(3); }},
      {"SpindleOverrideStep(4)", [](TGCodeSender& s) { s.SpindleOverrideStep(4); }},
      {"SpindleOverrideStep(5)", [](TGCodeSender& s) { s.SpindleOverrideStep(5); }},
      {"SpindleOverrideStep(0)", [](TGCodeSender& s) { s.SpindleOverrideStep(0); }},
  };
  return operations;
}

}  // namespace

class TestCommands : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the operation, the state reported before it, the exact bytes written, the tag
  // of the last queued command (empty when none), and the status afterwards. Rows are named like
  // "Home in Idle". The default status of gcsFinish means the operation must leave the status
  // alone.
  void bytesTagsAndStatus_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tag");                // of the queued entry; empty for none
    QTest::addColumn<TGCodeSenderStatus>("status");  // starting from gcsFinish

    auto row = [](const char* operation, const char* state, const QByteArray& bytes,
                  const char* tag, TGCodeSenderStatus status = gcsFinish) {
      QTest::addRow("%s in %s", operation, state)
          << QString::fromLatin1(operation) << QByteArray(state) << bytes
          << QString::fromLatin1(tag) << status;
    };
    // Homing is sent from Idle and from Alarm, but in Run nothing is written and nothing is
    // queued.
    row("Home", "Idle", "$H\n", "#home", gcsHome);
    row("Home", "Alarm", "$H\n", "#home", gcsHome);
    row("Home", "Run", "", "");
    row("KillAlarm", "Alarm", "$X\n", "#kill alarm");
    row("KillAlarm", "Idle", "", "");
    row("RequestBuildInfo", "Hold:0", "$I\n", "#build info");
    row("RequestBuildInfo", "Run", "", "");
    // A user command goes out as typed, comment included, with a line feed added. It is refused in
    // Run.
    row("SendUserCommand", "Jog", "G0 X1 (as typed)\n", "#user");
    row("SendUserCommand", "Run", "", "");
    // A jog is written as "$J=G91 G21 ", then the axis words, then F with three decimals, so 250
    // becomes F250.000. It is refused in Alarm and for a NaN or negative feed.
    row("Jog", "Idle", "$J=G91 G21 X-0.10 F250.000\n", "#jog");
    row("Jog", "Jog", "$J=G91 G21 X-0.10 F250.000\n", "#jog");
    row("Jog", "Alarm", "", "");
    row("Jog(NaN feed)", "Idle", "", "");
    row("Jog(negative feed)", "Jog", "", "");
    // The coolant and spindle commands go out as queued lines with their own tags, even in Run and
    // Alarm.
    row("CoolantOff", "Run", "M09\n", "#coolantoff");
    row("FloodOn", "Alarm", "M08\n", "#flood");
    row("MistOn", "Idle", "M07\n", "#mist");
    row("SetSpindleSpeed", "Idle", "S1200\n", "#spindlespeed");
    row("SpindleCW", "Idle", "M3\n", "#spindlecw");
    row("SpindleCCW", "Idle", "M4\n", "#spindleccw");
    row("SpindleStop", "Run", "M5\n", "#spindlestop");
    // Real-time bytes carry no line feed and queue nothing, so their tag is empty.
    row("FeedHold", "Run", "!", "", gcsHold);
    // Nothing streams: a finished run held and continued stays finished.
    row("CycleStart", "Hold:0", "~", "", gcsFinish);
    row("ResumeAndStop", "Hold:0", "~", "", gcsStop);
    row("SoftReset", "Run", "\x18", "", gcsStop);
    row("PollStatus", "Alarm", "?", "");
    row("ToggleSpindleStop", "Hold:0", "\x9e", "");
    row("JogCancel", "Jog", "\x85", "");
    // Only 100, 50 and 25 give a rapid override byte. A value of 75 writes nothing.
    row("SetRapidOverride(100)", "Run", "\x95", "");
    row("SetRapidOverride(50)", "Run", "\x96", "");
    row("SetRapidOverride(25)", "Run", "\x97", "");
    row("SetRapidOverride(75)", "Run", "", "");
    // Feed override steps 1 to 5 each write one byte, and step 6 writes none. Spindle override
    // steps 1 to 5 each write one byte, and step 0 writes none.
    row("FeedOverrideStep(1)", "Run", "\x93", "");
    row("FeedOverrideStep(2)", "Run", "\x91", "");
    row("FeedOverrideStep(3)", "Run", "\x90", "");
    row("FeedOverrideStep(4)", "Run", "\x94", "");
    row("FeedOverrideStep(5)", "Run", "\x92", "");
    row("FeedOverrideStep(6)", "Run", "", "");
    row("SpindleOverrideStep(1)", "Run", "\x9c", "");
    row("SpindleOverrideStep(2)", "Run", "\x9a", "");
    row("SpindleOverrideStep(3)", "Run", "\x99", "");
    row("SpindleOverrideStep(4)", "Run", "\x9d", "");
    row("SpindleOverrideStep(5)", "Run", "\x9b", "");
    row("SpindleOverrideStep(0)", "Run", "", "");
  }
  // Each row gets a fresh rig. The rig reports the row's state, its earlier writes are cleared,
  // and the status is set to gcsFinish so any change comes from the operation.
  void bytesTagsAndStatus() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, state);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tag);
    QFETCH(TGCodeSenderStatus, status);
    TSenderRig rig;
    rig.Report(state.constData());
    rig.Port.Written.clear();
    rig.Sender.SetStatus(gcsFinish);
    Operations().at(operation)(rig.Sender);
    QCOMPARE(rig.Port.Written, bytes);
    QCOMPARE(rig.CNC.PendingCommands.empty() ? QString() : rig.CNC.PendingCommands.back().Tag, tag);
    QCOMPARE(rig.Sender.Status, status);
  }

  // A build without mist answers M7 with error:20, which would stop a run:
  // Mist sends nothing there and says why. Options not yet reported do not
  // hold it back.
  void mistOnlyOnAControllerWithMist_data() {
    // A stock options line gets no M07. The build with mist gets it. When no options were reported
    // yet, mist is sent anyway.
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("stock build") << QByteArray("[OPT:V,15,128]\r\n") << QByteArray();
    QTest::newRow("build with mist") << QByteArray("[OPT:VNMZL,15,128]\r\n") << QByteArray("M07\n");
    QTest::newRow("options not reported") << QByteArray() << QByteArray("M07\n");
  }
  void mistOnlyOnAControllerWithMist() {
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, bytes);
    TSenderRig rig;
    rig.Port.Receive(options);
    rig.Port.Written.clear();
    // The message count is kept so the test can check that sending mist adds no message.
    const qsizetype messages = rig.Sender.Messages.Count();
    rig.Sender.MistOn();
    QCOMPARE(rig.Port.Written, bytes);
    if (bytes.isEmpty()) {
      QVERIFY(rig.CNC.PendingCommands.empty());
      QCOMPARE(rig.Sender.LastMessage(),
               QStringLiteral("GSENDER: THIS CONTROLLER HAS NO MIST COOLANT, NOTHING SENT"));
    } else {
      QCOMPARE(rig.Sender.Messages.Count(), messages);
    }
    // Flood must still go out after mist is refused, and it is written after any earlier bytes.
    rig.Sender.FloodOn();  // flood is on every build
    QVERIFY(rig.Port.Written.endsWith("M08\n"));
  }

  // A status report with A:FM sets both Flood and Mist. CoolantOff must clear both flags without
  // waiting for the next report.
  void coolantOffClearsTheIndicationsAtOnce() {
    TSenderRig rig;
    rig.Port.Receive("<Idle|MPos:0.000,0.000,0.000|FS:0,0|Ov:100,100,100|A:FM>\r\n");
    QVERIFY(rig.CNC.Flood && rig.CNC.Mist);
    rig.Sender.CoolantOff();
    QVERIFY(!rig.CNC.Flood && !rig.CNC.Mist);
  }

  // OnHomed must run exactly once, on the ok, while the status is still gcsHome. Only after that
  // does the status return to gcsIdle.
  void homingEndsWithItsOk() {
    TSenderRig rig;
    int homed = 0;
    rig.Sender.OnHomed = [&] {
      ++homed;
      QCOMPARE(rig.Sender.Status, gcsHome);
    };
    rig.Sender.Home();
    rig.Ok();
    QCOMPARE(homed, 1);
    QCOMPARE(rig.Sender.Status, gcsIdle);
  }

  // "$H" refused by a full budget: no homing was started, so the status goes
  // back and the poll goes on.
  void homingRefusedByTheBudgetRestoresTheStatus() {
    // A 120-character user command that is still pending leaves no room for "$H". The status goes
    // to gcsHome and straight back to gcsIdle, and a message says homing was not sent.
    TSenderRig rig;
    rig.Sender.SendUserCommand(QString(120, u'G'));
    rig.Sender.Home();
    QCOMPARE(rig.Sender.Status, gcsIdle);
    QCOMPARE(rig.StatusChanges, QStringList({"gcsHome", "gcsIdle"}));
    QVERIFY(rig.Sender.LastMessage().startsWith(QStringLiteral("GSENDER: HOMING NOT SENT")));
  }

  // An error answer to a command names its tag in place of a line number.
  void errorAnswerNamesTheCommandTag() {
    // The error catalog has no code 15, so the text shows as "<?15?>". The message names the tag
    // "#jog", and the error stops the sender.
    TSenderRig rig;
    rig.Sender.Jog(QStringLiteral("X500"), 100);
    rig.Port.Receive("error:15\r\n");
    QCOMPARE(rig.Sender.LastMessage(), QStringLiteral("Line #jog - error:15 (<?15?>)"));
    QCOMPARE(rig.Sender.Status, gcsStop);
  }

  // A setting the controller refuses is named by its number and name.
  void refusedSettingIsNamed() {
    // The value -5 is written and refused. The message gives the setting's number and name, plus
    // the catalog text for code 20.
    TSenderRig rig;
    rig.CNC.Settings.emplace_back("110|X maximum rate|mm/min||-5");
    rig.CNC.WriteSettings();
    rig.Port.Receive("error:20\r\n");
    QCOMPARE(rig.Sender.LastMessage(),
             QStringLiteral("Setting $110 X maximum rate - error:20 (Unsupported command)"));
  }

  // The timer's interval is 200 ms and it is inactive until started. Once started, a "?" must be
  // written within five seconds.
  void statusTimerPollsEvery200Ms() {
    TSenderRig rig;
    QCOMPARE(rig.Sender.StatusTimer.interval(), 200);
    QVERIFY(!rig.Sender.StatusTimer.isActive());
    rig.Sender.StatusTimer.start();
    QTRY_VERIFY_WITH_TIMEOUT(rig.Port.Written.contains('?'), 5000);
  }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"

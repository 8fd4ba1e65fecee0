/*
 * Checks how TCNC parses setting descriptions and received setting lines, and how it writes
 * settings back. Most tests build TCNC on nullptr; the write tests use TFakeComPort, whose Receive
 * feeds answers in and whose WrittenLines shows what went out. A description line splits on bars
 * into Number, Name, Kind, BitLabels and Value, with BitLabels kept only for the exact kind mask.
 * Received $N=V lines fill the Value of every description with that number, untrimmed.
 * WriteSettings queues one $N=V per setting, sends the next only after the previous answer, and
 * asks for $$ once the last is answered.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cnc.h"
#include "fakecomport.h"
#include "fileerror.h"

class TestSettings : public QObject {
  Q_OBJECT

 private slots:
  void descriptionLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");  // Number, Name, Kind, BitLabels, Value
    QTest::newRow("mask") << "2|Step port invert|mask|,,,,,Z,Y,X|"
                          << QStringList{"2", "Step port invert", "mask", ",,,,,Z,Y,X", ""};
    // For kind boolean the fourth field is dropped even though it is not empty, while the value
    // after it is kept.
    QTest::newRow("boolean skips field 4")
        << "4|Step enable invert|boolean|-|1"
        << QStringList{"4", "Step enable invert", "boolean", "", "1"};
    QTest::newRow("numeric") << "110|X max rate|mm/min||"
                             << QStringList{"110", "X max rate", "mm/min", "", ""};
    // Kind Mask with a capital M is not taken as mask, so its labels are dropped.
    QTest::newRow("kind compared exactly")
        << "10|Status|Mask|a,b|" << QStringList{"10", "Status", "Mask", "", ""};
    QTest::newRow("missing fields")
        << "13|Report inches" << QStringList{"13", "Report inches", "", "", ""};
    // A blank line still makes a setting, with every field empty.
    QTest::newRow("blank line") << "" << QStringList{"", "", "", "", ""};
  }
  void descriptionLine() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    const TCNCSetting s(line);
    QCOMPARE((QStringList{s.Number, s.Name, s.Kind, s.BitLabels, s.Value}), fields);
  }

  // Labels are listed from the highest bit down, so bit 0 is the last field X and bit 2 is Z;
  // empty fields and bits past the eight labels give an empty string.
  void bitLabels() {
    const TCNCSetting s("2|Step port invert|mask|,,,,,Z,Y,X|");
    QCOMPARE(s.BitLabel(0), QString("X"));
    QCOMPARE(s.BitLabel(2), QString("Z"));
    QCOMPARE(s.BitLabel(3), QString());
    QCOMPARE(s.BitLabel(7), QString());
    QCOMPARE(s.BitLabel(8), QString());
  }

  // Rows: received line, then the values of the settings 1, 10, 1 (twice
  // described) afterwards.
  void settingLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("only setting 10") << "$10=20" << QStringList{"", "20", ""};
    QTest::newRow("every matching setting") << "$1=25" << QStringList{"25", "", "25"};
    QTest::newRow("nothing trimmed") << "$1=25 " << QStringList{"25 ", "", "25 "};
    // Neither the startup line answer nor the welcome text with its $ changes any value.
    QTest::newRow("startup line answer") << "$N0=" << QStringList{"", "", ""};
    QTest::newRow("welcome with dollar") << "Grbl 1.1h ['$' for help]" << QStringList{"", "", ""};
    QTest::newRow("empty value") << "$10=" << QStringList{"", "", ""};
  }
  void settingLine() {
    QFETCH(QString, line);
    QFETCH(QStringList, values);
    TCNC cnc(nullptr);
    // Setting 1 is described twice, so one received line must fill both entries, at index 0 and 2.
    for (const char* d : {"1|Idle delay|msec||", "10|Status|mask|,,,,,,B,P|", "1|Again|msec||"})
      cnc.Settings.emplace_back(QString(d));
    cnc.ProcessLine(line);
    QCOMPARE((QStringList{cnc.Settings[0].Value, cnc.Settings[1].Value, cnc.Settings[2].Value}),
             values);
  }

  // An error line that holds "$" is offered to the settings first.
  void errorLineOfferedToSettings() {
    TCNC cnc(nullptr);
    cnc.Settings.emplace_back("5|Limit invert|boolean||");
    cnc.PendingCommands.push_back({"$5=1", "#user"});
    QString errorTag;
    cnc.OnError = [&](const QString& tag, const QString&) { errorTag = tag; };
    // The line fills setting 5 with the text after the equals sign and, holding an error, also
    // answers the pending #user command.
    cnc.ProcessLine("$5=error:3");
    QCOMPARE(cnc.Settings[0].Value, QString("error:3"));
    QCOMPARE(errorTag, QString("#user"));
  }

  void allSettingsKnown() {
    TCNC cnc(nullptr);
    // With no descriptions, every setting counts as known; an empty Value counts as unknown until
    // a $1= line fills it.
    QVERIFY(cnc.AllSettingsKnown());
    cnc.Settings.emplace_back("0|a|u||5");
    cnc.Settings.emplace_back("1|b|u||");
    QVERIFY(!cnc.AllSettingsKnown());
    cnc.ApplySettingLine("$1=0");
    QVERIFY(cnc.AllSettingsKnown());
  }

  void getSettingValue() {
    TCNC cnc(nullptr);
    cnc.Settings.emplace_back("31|Min speed|RPM||0");
    cnc.Settings.emplace_back("30|Max speed|RPM||1000");
    cnc.Settings.emplace_back("31|Min speed again|RPM||100");
    // With 31 described twice, the later entry's value 100 is returned; an undescribed number
    // gives an empty string.
    QCOMPARE(cnc.GetSettingValue("31"), QString("100"));
    QCOMPARE(cnc.GetSettingValue("30"), QString("1000"));
    QCOMPARE(cnc.GetSettingValue("25"), QString());
  }

  // Each $N=V is stored in EEPROM by the controller, so the lines go one at a
  // time as queued commands; an error on one does not keep the rest back.
  void writeSettingsOneAtATime() {
    TFakeComPort port;
    TCNC cnc(&port);
    // Ready and SettingsPhase are set by hand, so no greeting or start-up listing comes between
    // the writes.
    cnc.Ready = true;
    cnc.SettingsPhase = 2;  // the start-up listing is behind
    QStringList events;
    RecordEvents(cnc, events);
    cnc.Settings.emplace_back("0|a|usec||10");
    cnc.Settings.emplace_back("2|b|mask|,,,,,Z,Y,X|5");
    cnc.Settings.emplace_back("13|c|boolean||");
    cnc.SendCommand("G4P1", "#user");
    cnc.WriteSettings();
    // $0=10 goes out without waiting for the answer to G4P1, but $2=5 waits for the answer to
    // $0=10.
    QCOMPARE(port.WrittenLines(), (QStringList{"G4P1", "$0=10"}));
    port.Receive("ok\r\n");  // answers G4P1: the setting is still pending
    QCOMPARE(port.WrittenLines().size(), 2);
    port.Receive("ok\r\n");
    QCOMPARE(port.WrittenLines(), (QStringList{"G4P1", "$0=10", "$2=5"}));
    // error:3 answers $2=5, yet $13= still follows; setting 13 has no value, so it is written with
    // an empty one.
    port.Receive("error:3\r\n");
    QCOMPARE(port.WrittenLines(), (QStringList{"G4P1", "$0=10", "$2=5", "$13="}));
    // SettingOfTag turns a #setting tag into the number and name, here $2 b; any other tag gives
    // an empty string.
    QCOMPARE(cnc.SettingOfTag("#setting$2"), QStringLiteral("$2 b"));
    QCOMPARE(cnc.SettingOfTag("#user"), QString());
    // Once the last write is answered, "$$" asks what the controller holds.
    port.Receive("ok\r\n");
    QCOMPARE(cnc.SettingWritesWaiting(), size_t(0));
    QCOMPARE(port.WrittenLines().last(), QStringLiteral("$$"));
    QCOMPARE(cnc.PendingCommands.size(), size_t(1));
    QCOMPARE(cnc.PendingCommands.front().Tag, QStringLiteral("#settings"));
    // The listing sets setting 2 to 1, the controller's value rather than the 5 written, and its
    // ok clears the #settings entry.
    port.Receive("$0=10\r\n$2=1\r\n$13=0\r\nok\r\n");
    QVERIFY(cnc.PendingCommands.empty());
    QCOMPARE(cnc.GetSettingValue("2"), QStringLiteral("1"));
    // Five lines in all: G4P1, the three writes and a single $$.
    QCOMPARE(port.WrittenLines().size(), 5);  // asked once only
    QVERIFY(events.contains("Ok:#setting$0:ok"));
    QVERIFY(events.contains("Error:#setting$2:error:3"));
    QVERIFY(events.contains("Ok:#setting$13:ok"));
  }

  // An error answering some other command leaves the setting write its own
  // entry; the listing is asked for once that write is answered.
  void settingsListedAgainAfterAnErrorOnAnotherCommand() {
    TFakeComPort port;
    TCNC cnc(&port);
    cnc.Ready = true;
    cnc.Settings.emplace_back("0|a|usec||10");
    cnc.SendCommand("G4P1", "#user");
    cnc.WriteSettings();
    // Answers are matched in order, so error:9 belongs to G4P1, and the setting write waits for
    // its own ok before $$ goes out.
    port.Receive("error:9\r\n");  // answers G4P1 only
    QCOMPARE(port.WrittenLines(), (QStringList{"G4P1", "$0=10"}));
    port.Receive("ok\r\n");
    QCOMPARE(port.WrittenLines(), (QStringList{"G4P1", "$0=10", "$$"}));
  }

  void loadDescriptions() {
    QTemporaryDir dir;
    const QString path = dir.filePath("grbl_settings.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Lines end in CR LF and in LF alike; the fifth field of setting 13 gives it the value 1
    // straight from the description.
    file.write("0|Step pulse|usec||\r\n\r\n2|Invert|mask|,,,,,Z,Y,X|\n13|Inches|boolean||1\n");
    file.close();
    TCNC cnc(nullptr);
    cnc.LoadSettingDescriptions(path);
    QCOMPARE(cnc.Settings.size(), size_t(4));
    QCOMPARE(cnc.Settings[1].Number, QString());  // the blank line describes one too
    QCOMPARE(cnc.Settings[2].BitLabel(1), QString("Y"));
    QCOMPARE(cnc.Settings[3].Value, QString("1"));
  }

  void missingDescriptionsNamed() {
    TCNC cnc(nullptr);
    try {
      // A missing file throws TFileError whose message names the path.
      cnc.LoadSettingDescriptions("/nonexistent/grbl_settings.txt");
      QFAIL("no error");
    } catch (const TFileError& error) {
      QVERIFY(QString::fromUtf8(error.what()).contains("/nonexistent/grbl_settings.txt"));
    }
  }

  // The installed description file describes every setting the controller
  // lists, each with an empty value.
  void installedDescriptions() {
    if (!QFile::exists("grbl_settings.txt")) QSKIP("grbl_settings.txt is not beside the tests");
    TCNC cnc(nullptr);
    cnc.LoadSettingDescriptions("grbl_settings.txt");
    QVERIFY(cnc.Settings.size() >= 30);
    for (const TCNCSetting& s : cnc.Settings) {
      QVERIFY2(!s.Number.isEmpty(), qPrintable(s.Name));
      QVERIFY2(s.Value.isEmpty(), qPrintable(s.Number));
      // Seven commas mean eight labels, one for each bit of a byte.
      if (s.IsMask()) QCOMPARE(s.BitLabels.count(u','), 7);
    }
  }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

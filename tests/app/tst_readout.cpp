// The main screen's read-out: initial texts, the texts each machine state
// gives, the state picture and its opacity, the version bar.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "cnc.h"
#include "gcodesender.h"
#include "keeppicture.h"
#include "panelfixture.h"
#include "panelpictures.h"
#include "readoutformat.h"
#include "readoutlabel.h"
#include "skinlayer.h"

namespace {

// Looks the label up by object name anywhere under the main screen. qFatal ends the whole run on a
// name that is not found, so a misspelt name in a data row stops with that name instead of
// dereferencing null inside a QCOMPARE.
QLabel* LabelOf(TfrmMain* main, const QString& name) {
  auto* label = main->findChild<QLabel*>(name);
  if (!label) qFatal("no label %s", qPrintable(name));
  return label;
}

}  // namespace

// Each test slot builds its own TPanelFixture, so screens and ports are not shared between them.
// The one shared thing is the TSkinLayer singleton, which the picture tests set back to the
// default skin after switching it.
class TestReadout : public QObject {
  Q_OBJECT

 private slots:
  void initialTexts_data();
  void initialTexts();
  void machineStates_data();
  void machineStates();
  void spindleAndCoolantButtons_data();
  void spindleAndCoolantButtons();
  void statePictureFollowsState();
  void statusBlend_data();
  void statusBlend();
  void progressAndPendingCommand();
  void runTimesBesideTheProgress();
  void longMessagesStayWhole_data();
  void longMessagesStayWhole();
  void workingTime_data();
  void workingTime();
  void versionBarFollowsTheLink();
  void longPortNameKeepsTheBarsEnds_data();
  void longPortNameKeepsTheBarsEnds();
};

// One row per label, tagged with the label's object name, pairing it with the text it shows before
// any controller has spoken. Three labels start with the same text, "lblGCodeInfo".
void TestReadout::initialTexts_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("text");
  const char* rows[][2] = {
      {"lblX", "X"},
      {"lblXpos", "X.XXX"},
      {"lblZ", "Z"},
      {"lblZPos", "Z.ZZZ"},
      {"lblSpindle", "Spindle"},
      {"lblSpindleSpeed", "Spd"},
      {"lblWCOX", "WCO:X"},
      {"lblWCOZ", "WCO:Z"},
      {"lblMPosX", "MPos: X"},
      {"lblMPosZ", "MPos: Z"},
      {"lblXLimit", "X LIMIT"},
      {"lblYLimit", "Y LIMIT"},
      {"lblZLimit", "Z LIMIT"},
      {"lblDoor", "DOOR"},
      {"lblProbe", "PROBE"},
      {"lblCurrentTool", "TOOL"},
      {"lblCurrentGRBLGCode", "lblGCodeInfo"},
      {"lblGCodeInfo", "lblGCodeInfo"},
      {"lblError", "lblGCodeInfo"},
      {"lblWorkingTime", "HH:MM:SS"},
      {"lblGRBLVersion", "GRBL Version"},
      {"lblStatusSmall", "CNC Status"},
  };
  // row[0] is used twice: once as the data tag and once as the "label" column.
  for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1];
}

// No Greet or Receive is called here, so every label still holds the text it was built with.
void TestReadout::initialTexts() {
  QFETCH(QString, label);
  QFETCH(QString, text);
  TPanelFixture panel({}, false);
  QLabel* shown = LabelOf(panel.Main, label);
  QCOMPARE(shown->text(), text);
  QVERIFY(!shown->isHidden());  // the five red indicators too
}

// Lines received from the controller after its welcome, and what the
// read-out shows then: "label=text", "+label" shown, "-label" hidden.
void TestReadout::machineStates_data() {
  // applyTool is -1 for no tool; a number of 0 or more is looked up with ToolByNumber and set as
  // the current tool before the lines arrive.
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("applyTool");
  QTest::addColumn<QStringList>("expected");

  // With no [VER:] line the bar has an empty name and version. In the next row the first report's
  // WCO is applied to the second: X 1.5 - 0.5 = 1.000 and Z -0.25 - (-1) = 0.750. The spindle
  // speed 1200.6 shows rounded as 1201.
  QTest::newRow("idle at zero") << QStringList{"<Idle|MPos:0.000,0.000,0.000|FS:0,0>"} << -1
                                << QStringList{"lblXpos=0.000",
                                               "lblZPos=0.000",
                                               "lblMPosX=MPos X: 0.000",
                                               "lblMPosZ=MPos Z: 0.000",
                                               "lblWCOX=0.000",
                                               "lblWCOZ=0.000",
                                               "lblSpindleSpeed=  0",
                                               "lblCurrentTool=NO TOOL SET",
                                               "lblStatusSmall=Idle (0)",
                                               "lblGSenderStatus=gcsIdle",
                                               "lblGCodeInfo=Line 0 of 0 GCode sent (0.0%)",
                                               "lblWorkingTime=00:00:00",
                                               "lblError=",
                                               "lblGRBLVersion= GRBL VER:  on /dev/ttyFAKE0",
                                               "-lblXLimit",
                                               "-lblYLimit",
                                               "-lblZLimit",
                                               "-lblDoor",
                                               "-lblProbe"};
  // The offset of a report is used from the next report on.
  QTest::newRow("offset, limits, negative values")
      << QStringList{"<Idle|MPos:1.5,0,-0.25|FS:0,0|WCO:0.5,0,-1>",
                     "<Run|MPos:1.5,0,-0.25|FS:500,1200.6|Pn:XZ>"}
      << -1
      << QStringList{"lblXpos=1.000",
                     "lblZPos=0.750",
                     "lblMPosX=MPos X: 1.500",
                     "lblMPosZ=MPos Z: -0.250",
                     "lblWCOX=0.500",
                     "lblWCOZ=-1.000",
                     "lblSpindleSpeed=1201",
                     "lblStatusSmall=Run (1)",
                     "+lblXLimit",
                     "-lblYLimit",
                     "+lblZLimit",
                     "-lblDoor",
                     "-lblProbe"};
  // (A door state opens the hold notice: see the notices' tests.)
  QTest::newRow("work position, door and probe; Y pin never shows")
      << QStringList{"<Idle|WPos:10.000,0.000,-5.000|FS:0,0|Pn:YDP>"} << -1
      << QStringList{"lblXpos=10.000",
                     "lblZPos=-5.000",
                     "lblMPosX=MPos X: 10.000",
                     "lblStatusSmall=Idle (0)",
                     "-lblXLimit",
                     "-lblYLimit",
                     "-lblZLimit",
                     "+lblDoor",
                     "+lblProbe"};
  // The second report has no Pn field, and every indicator the first one showed is hidden again. A
  // missing Pn therefore clears the pins; it does not keep the last ones.
  QTest::newRow("report without pins hides the indicators")
      << QStringList{"<Idle|MPos:0,0,0|FS:0,0|Pn:XZDP>", "<Idle|MPos:0,0,0|FS:0,0>"} << -1
      << QStringList{"-lblXLimit", "-lblZLimit", "-lblDoor", "-lblProbe"};
  // The number in brackets after the state word is -1 for Home. Idle, Run and Alarm give 0, 1 and
  // 3 in the other rows.
  QTest::newRow("state without a picture number")
      << QStringList{"<Home|MPos:0,0,0|FS:0,0>"} << -1 << QStringList{"lblStatusSmall=Home (-1)"};
  QTest::newRow("alarm") << QStringList{"<Alarm|MPos:0,0,0|FS:0,0>"} << -1
                         << QStringList{"lblStatusSmall=Alarm (3)", "lblGSenderStatus=gcsAlarm"};
  // The [VER:] line carries the version and, after its last colon, the machine name. The bar puts
  // the name first.
  QTest::newRow("version and machine name")
      << QStringList{"[VER:1.1h.20190825:Lathe]", "<Idle|MPos:0,0,0|FS:0,0>"} << -1
      << QStringList{"lblGRBLVersion=Lathe GRBL VER: 1.1h.20190825 on /dev/ttyFAKE0"};
  // Tool 1 is set before the report, and the report's refresh shows it as "T1:" followed by that
  // tool's description.
  QTest::newRow("tool in force") << QStringList{"<Idle|MPos:0,0,0|FS:0,0>"} << 1
                                 << QStringList{"lblCurrentTool=T1: Facing tool CNMG 80 deg"};
}

// Each expected item is checked after all lines are received. A leading '+' or '-' checks only
// visibility. Otherwise the item is split at its first '=' into label name and text, so a text may
// itself hold '='.
void TestReadout::machineStates() {
  QFETCH(QStringList, lines);
  QFETCH(int, applyTool);
  QFETCH(QStringList, expected);
  TPanelFixture panel;
  panel.Greet();
  if (applyTool >= 0)
    panel.Main->GCodeSender->CurrentTool = panel.Main->GCodeSender->ToolByNumber(applyTool);
  panel.Receive(lines);
  for (const QString& item : expected) {
    if (item.startsWith(u'+') || item.startsWith(u'-')) {
      QVERIFY2(LabelOf(panel.Main, item.mid(1))->isHidden() == item.startsWith(u'-'),
               qPrintable(item));
    } else {
      const QString name = item.section(u'=', 0, 0);
      QCOMPARE(LabelOf(panel.Main, name)->text(), item.section(u'=', 1));
    }
  }
}

// spindleDown is the spindle button's pressed state. spindlePicture is the image index it shows,
// which can outlast the pressed state.
void TestReadout::spindleAndCoolantButtons_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<bool>("flood");
  QTest::addColumn<bool>("mist");
  QTest::addColumn<bool>("spindleDown");
  QTest::addColumn<int>("spindlePicture");

  // %1 fills the spindle speed, the second FS field; %2 fills the accessory letters. By the rows
  // below, S with flood gives picture 11 and C with mist gives picture 12.
  const QString idle = "<Idle|MPos:0,0,0|FS:0,%1|Ov:100,100,100|A:%2>";
  QTest::newRow("clockwise with flood")
      << QStringList{idle.arg(800).arg("SF")} << true << false << true << 11;
  QTest::newRow("counter-clockwise with mist")
      << QStringList{idle.arg(800).arg("CM")} << false << true << true << 12;
  // The second report has speed 0 and no A field. The spindle and both coolant buttons come up,
  // but the image index stays 12 from the C report before it.
  QTest::newRow("speed 0 releases, picture stays")
      << QStringList{idle.arg(800).arg("C"), "<Idle|MPos:0,0,0|FS:0,0>"} << false << false << false
      << 12;
  // Direction 0 with a speed keeps what the last report set.
  QTest::newRow("no direction keeps the look")
      << QStringList{idle.arg(800).arg("S"), "<Idle|MPos:0,0,0|FS:0,500|Ov:100,100,100|A:F>"}
      << true << false << true << 11;
}

// Only the state after the last line is checked, so in the two-line rows the first report counts
// only through what the second one leaves standing.
void TestReadout::spindleAndCoolantButtons() {
  QFETCH(QStringList, lines);
  QFETCH(bool, flood);
  QFETCH(bool, mist);
  QFETCH(bool, spindleDown);
  QFETCH(int, spindlePicture);
  TPanelFixture panel;
  panel.Greet();
  panel.Receive(lines);
  QCOMPARE(panel.Main->btnFlood->Pressed(), flood);
  QCOMPARE(panel.Main->btnMist->Pressed(), mist);
  QCOMPARE(panel.Main->btnSpindle->Pressed(), spindleDown);
  QCOMPARE(panel.Main->btnSpindle->ImageIndex(), spindlePicture);
}

// The steps run in order on one panel, so each picture is checked right after a different state.
// Home shares picture 1 with Run, and Check shares picture 5 with Hold:1. Every picture is
// 651×419.
void TestReadout::statePictureFollowsState() {
  TPanelFixture panel;
  panel.Greet();
  // Until the first state arrives no controller has said anything.
  QVERIFY(panel.Main->StatusPicture == NoControllerPicture());
  const struct {
    const char* state;
    int picture;
  } steps[] = {{"Idle", 0},   {"Run", 1},   {"Home", 1},   {"Jog", 2},  {"Hold:0", 4},
               {"Hold:1", 5}, {"Check", 5}, {"Door:2", 6}, {"Alarm", 3}};
  for (const auto& step : steps) {
    // A hold opens the hold notice from inside the report; answer it.
    if (QByteArray(step.state).startsWith("Hold")) AnswerNextDialog(QDialog::Accepted);
    panel.Receive({QStringLiteral("<%1|MPos:0,0,0|FS:0,0>").arg(step.state)});
    QCOMPARE(panel.Main->StatusPicture.size(), QSize(651, 419));
    QVERIFY2(panel.Main->StatusPicture == StatusPicture(step.picture), step.state);
  }
}

// The opacity column is the blend cut to its low eight bits: 300 & 0xFF = 300 - 256 = 44.
void TestReadout::statusBlend_data() {
  QTest::addColumn<int>("blend");
  QTest::addColumn<int>("opacity");  // what the painting uses, 0..255
  QTest::newRow("invisible") << 0 << 0;
  QTest::newRow("opaque") << 255 << 255;
  QTest::newRow("half") << 128 << 128;
  QTest::newRow("only the low eight bits") << 300 << 44;
}

void TestReadout::statusBlend() {
  QFETCH(int, blend);
  QFETCH(int, opacity);
  TPanelFixture panel;
  panel.Greet();
  panel.Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  panel.Main->StatusBlend = blend;

  // The canvas is the size of the status picture and starts black, so any colour left after
  // painting comes only from the picture at the set opacity.
  QImage canvas(651, 419, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    panel.Main->pbStatusPaint(painter);
  }
  // Over black, a premultiplied picture scaled by the opacity is what remains.
  const QImage& picture = panel.Main->StatusPicture;
  int checked = 0;
  // The sample grid steps 37 px in y and 41 px in x. That gives 12 rows (0..407) by 16 columns
  // (0..615), which is 192 checks. The final "checked > 100" guards against a picture too small to
  // test.
  for (int y = 0; y < picture.height(); y += 37) {
    for (int x = 0; x < picture.width(); x += 41) {
      const QRgb source = picture.pixel(x, y);
      const QRgb drawn = canvas.pixel(x, y);
      // Over black the check reduces to about green·opacity/255. For example, green 200 at alpha
      // 255 with opacity 128 gives alpha 128 and an expected green of 200·128/255 = 100. qMax
      // keeps a fully transparent pixel from dividing by zero, and a tolerance of 3 absorbs the
      // painter's rounding.
      const int alpha = qAlpha(source) * opacity / 255;
      const int expectedGreen = qGreen(source) * alpha / qMax(1, qAlpha(source));
      QVERIFY2(qAbs(qGreen(drawn) - expectedGreen) <= 3,
               qPrintable(QStringLiteral("%1,%2: %3 vs %4")
                              .arg(x)
                              .arg(y)
                              .arg(qGreen(drawn))
                              .arg(expectedGreen)));
      ++checked;
    }
  }
  QVERIFY(checked > 100);
}

void TestReadout::progressAndPendingCommand() {
  TPanelFixture panel;
  QFile program(panel.Folder.filePath("four.gcode"));
  QVERIFY(program.open(QIODevice::WriteOnly));
  program.write("G0 X1\nG1 X10 Z-2 ; cut\nG0 X0\nM5\n");
  program.close();
  TGCodeSender& sender = *panel.Main->GCodeSender;
  // The program is loaded before the controller greets, so the first report already counts 4
  // lines.
  sender.LoadProgram(program.fileName());
  panel.Greet();
  panel.Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  QCOMPARE(panel.Main->lblGCodeInfo->text(), QStringLiteral("Line 0 of 4 GCode sent (0.0%)"));
  // Two 1 mm rapids from rest to rest (the feed line has no F and is
  // refused): 2·√(1/10) s each at 10 mm/s², 1.26 s.
  QCOMPARE(panel.Main->lblTimeEstimate->text(), QStringLiteral("Estimate 0:00:01"));

  // Clearing PendingCommands leaves only the two commands sent below as pending. CurrentLine is
  // set directly, so the progress reads 2 of 4 = 50.0%. The second SendCommand argument is shown
  // in brackets after the command.
  panel.Main->CNC->PendingCommands.clear();
  sender.CurrentLine = 2;
  panel.Main->CNC->SendCommand(QStringLiteral("G1X10Z-2"), QStringLiteral("12"));
  panel.Main->CNC->SendCommand(QStringLiteral("$H"), QStringLiteral("#home"));
  panel.Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  QCOMPARE(panel.Main->lblGCodeInfo->text(), QStringLiteral("Line 2 of 4 GCode sent (50.0%)"));
  QCOMPARE(panel.Main->lblCurrentGRBLGCode->text(), QStringLiteral("G1X10Z-2 (12)"));

  // An error answers its own command; the next one pending is shown.
  panel.Receive({"error:20", "<Idle|MPos:0,0,0|FS:0,0>"});
  // error:20 answers the oldest pending command, G1X10Z-2, so $H moves up to be shown. The error
  // line names that command by its tag, "12".
  QCOMPARE(panel.Main->lblCurrentGRBLGCode->text(), QStringLiteral("$H (#home)"));
  QVERIFY(panel.Main->lblError->text().startsWith(QStringLiteral("Line 12 - error:20 (")));
}

// A long program under way, nothing answered yet: the lines executed beside
// those handed over, the time left and the end beside the run clock, and
// the oldest command shortened so that it stays clear of them. Pictures in
// the default (dark) and a light skin.
void TestReadout::runTimesBesideTheProgress() {
  TPanelFixture panel;
  QFile program(panel.Folder.filePath("long.gcode"));
  QVERIFY(program.open(QIODevice::WriteOnly));
  program.write("G18 G21 G90 M3 S1000\n");
  // One header line plus 30000 moves gives the 30001 lines counted below. The long decimals make
  // each line wide enough to stress the pending-command label.
  for (int i = 0; i < 30000; ++i)
    program.write(QByteArray("G1 X-") + QByteArray::number(20 + i % 9) +
                  ".123456789 Z-1234.567890123 F" + QByteArray::number(100 + i % 3) + "\n");
  program.close();
  TGCodeSender& sender = *panel.Main->GCodeSender;
  sender.LoadProgram(program.fileName());
  panel.Greet();
  panel.Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  // Timing is polled until ready. A second report then refreshes the labels, so the estimate label
  // holds a finished estimate rather than what the first report left.
  QTRY_VERIFY(sender.Timing.Ready());
  panel.Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  QVERIFY2(panel.Main->lblTimeEstimate->text().startsWith(QStringLiteral("Estimate ")),
           qPrintable(panel.Main->lblTimeEstimate->text()));

  // After RunProgram and a Run report nothing has been answered. The progress therefore shows
  // whatever CurrentLine the sender reached, with 0 executed, and the estimate label switches from
  // "Estimate" to "Left".
  sender.RunProgram();
  panel.Receive({"<Run|MPos:0,0,0|FS:0,0>"});
  const QString progress = panel.Main->lblGCodeInfo->text();
  QVERIFY2(
      progress.startsWith(
          QStringLiteral("Line %1 of 30001 GCode sent (0.0%), 0 executed").arg(sender.CurrentLine)),
      qPrintable(progress));
  QVERIFY2(panel.Main->lblTimeEstimate->text().startsWith(QStringLiteral("Left ")),
           qPrintable(panel.Main->lblTimeEstimate->text()));
  const QRect pending = panel.Main->lblCurrentGRBLGCode->geometry();
  const QRect time = panel.Main->lblTimeEstimate->geometry();
  const QRect clock = panel.Main->lblWorkingTime->geometry();
  // From left to right, the pending command, the time and the clock must not overlap. The progress
  // line must end inside the width of spnGCodeInfo.
  QVERIFY(pending.right() < time.left() && time.right() < clock.left());
  QVERIFY(panel.Main->lblGCodeInfo->geometry().right() < panel.Main->spnGCodeInfo->width());
  TSkinLayer& skin = TSkinLayer::Instance();
  KeepPicture(panel.Main, QStringLiteral("main-run-times-dark"));
  // The skin is a process-wide singleton, so it is set back to the default here, or later tests
  // would draw in the light skin.
  skin.SetSkinName(QStringLiteral("Snow Leopard (internal)"));
  KeepPicture(panel.Main, QStringLiteral("main-run-times-light"));
  skin.SetSkinName(TSkinLayer::DefaultSkin());
}

// 3661999 ms is 3661.999 s, which is 1 h 1 min 1 s with the .999 dropped. 86405 s wraps past one
// day to 5 s.
void TestReadout::workingTime_data() {
  QTest::addColumn<qint64>("milliseconds");
  QTest::addColumn<QString>("text");
  QTest::newRow("zero") << qint64(0) << "00:00:00";
  QTest::newRow("seconds are cut, not rounded") << qint64(3661999) << "01:01:01";
  QTest::newRow("a day starts again") << qint64((24 * 3600 + 5) * 1000) << "00:00:05";
  QTest::newRow("negative counts as zero") << qint64(-5000) << "00:00:00";
}

// FormatWorkingTime is a free function, so no panel is built for it.
void TestReadout::workingTime() {
  QFETCH(qint64, milliseconds);
  QFETCH(QString, text);
  QCOMPARE(FormatWorkingTime(milliseconds), text);
}

// before and after are the fixed pieces of the three bar texts around the port name. The "silent"
// text has nothing after the name.
void TestReadout::longPortNameKeepsTheBarsEnds_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("after");
  QTest::newRow("lost") << "CONNECTION LOST on "
                        << ", retrying ...";
  QTest::newRow("waiting") << "Waiting for the controller on "
                           << " ...";
  QTest::newRow("silent") << "CONTROLLER NOT ANSWERING on "
                          << "";
}

// A port name too long for the bar is shortened in its middle; what is said
// before and after it stays whole, whatever letters the name holds (the
// pieces measured apart are not always as wide as the whole).
void TestReadout::longPortNameKeepsTheBarsEnds() {
  QFETCH(QString, before);
  QFETCH(QString, after);
  TPanelFixture panel;
  const QFontMetrics metrics = panel.Main->lblGRBLVersion->fontMetrics();
  const int width = 560;
  const QString letters = QStringLiteral("AVWTafjlrtvwxy0179/._-");
  // There are 159 lengths times 22 shifts, 3498 names in all. The stride 7 shares no factor with
  // the 22 letters, so each shift walks a different order through every letter, mixing wide and
  // narrow glyphs.
  for (int length = 1; length < 160; ++length) {
    for (int shift = 0; shift < letters.size(); ++shift) {
      QString port = QStringLiteral("/tmp/");
      for (int i = 0; i < length; ++i) port += letters[(i * 7 + shift) % letters.size()];
      port += QStringLiteral("/sim.tty");
      const QString text = FitPortName(before, port, after, metrics, width);
      QVERIFY2(text.startsWith(before) && text.endsWith(after), qPrintable(text));
      QVERIFY2(metrics.horizontalAdvance(text) <= width, qPrintable(text));
    }
  }
}

// Each message is among the longest the sender words, with six-digit line numbers and wide
// offsets, to test the line at its worst case.
void TestReadout::longMessagesStayWhole_data() {
  QTest::addColumn<QString>("message");
  QTest::newRow("count mismatch") << QStringLiteral(
      "GSENDER: THE CONTROLLER HOLDS MORE THAN THE PANEL COUNTS AS SENT (AN ANSWER WAS TAKEN THAT "
      "WAS NONE), THE MACHINE IS HELD AND THE CONTROLLER RESET, RUN STOPPED AT LINE 123456");
  QTest::newRow("reset under way") << QStringLiteral(
      "GSENDER: CONTROLLER WAS RESET, RUN STOPPED: LINES 123450 TO 123456 WERE SENT AFTER LINE "
      "123449, THE LAST ONE ANSWERED, AND MAY HAVE RUN; THE MACHINE IS HELD AND THE CONTROLLER "
      "RESET AGAIN");
  QTest::newRow("played line ran") << QStringLiteral(
      "GSENDER: THE MACHINE MOVES THOUGH THE PLAYED LINE WAS TAKEN AS REFUSED (AN ANSWER WAS "
      "LOST), THE MACHINE IS HELD AND THE CONTROLLER RESET");
  QTest::newRow("offset neither") << QStringLiteral(
      "GSENDER: THE CONTROLLER'S WORK OFFSET X-1234.567 Z-1234.567 IS NEITHER TOOL T12'S NOR THE "
      "ONE BEFORE IT; TOOLS WAIT FOR A RESET");
  QTest::newRow("no answer") << QStringLiteral(
      "GSENDER: NO ANSWER FOR LINE 123456 (G1X-123.456Z-1234.567F1234), THE CONTROLLER STANDS "
      "IDLE; SENDING STOPPED: CONTINUE SENDS ON, STOP ENDS THE RUN");
}

// The message line under the progress shows the longest messages whole,
// inside its place, in a dark and a light skin.
void TestReadout::longMessagesStayWhole() {
  QFETCH(QString, message);
  TPanelFixture panel;
  // The geometry is taken before the message is added, so the top can be compared once the label
  // may have grown.
  TReadoutLabel* line = panel.Main->lblError;
  const QRect place = line->geometry();
  panel.Main->GCodeSender->Messages.Add(message);
  QCOMPARE(line->text(), message);
  // Measuring with word wrap inside the label's own contents rectangle gives the height the
  // wrapped text needs. Containment then means no line is cut off.
  const QRect needed =
      line->fontMetrics().boundingRect(line->contentsRect(), Qt::TextWordWrap, message);
  QVERIFY2(line->contentsRect().contains(needed), qPrintable(message));
  // The label may grow downward but must stay inside spnGCodeInfo, keep its top, and not shrink
  // its font below 16 px to fit.
  QVERIFY(line->geometry().bottom() < panel.Main->spnGCodeInfo->height());
  QVERIFY(line->geometry().top() == place.top());
  QVERIFY(line->font().pixelSize() >= 16);
  TSkinLayer& skin = TSkinLayer::Instance();
  const QString name =
      QStringLiteral("main-message-%1").arg(QTest::currentDataTag()).replace(' ', '-');
  KeepPicture(panel.Main, name + QStringLiteral("-dark"));
  skin.SetSkinName(QStringLiteral("Snow Leopard (internal)"));
  KeepPicture(panel.Main, name + QStringLiteral("-light"));
  skin.SetSkinName(TSkinLayer::DefaultSkin());
}

// The version bar through the life of the link: waiting for the greeting,
// the controller's version, a lost connection being retried, the port open
// again, the controller back, and a controller that stops answering.
void TestReadout::versionBarFollowsTheLink() {
  // Clock is replaced by a counter, so the polls below see exactly the time the test moves on.
  TPanelFixture panel;
  TfrmMain& main = *panel.Main;
  TReadoutLabel* bar = main.lblGRBLVersion;
  // The bar counts as red when any colour rule is in its style sheet. An empty style sheet reads
  // as the normal look.
  const auto red = [bar] { return bar->styleSheet().contains(QStringLiteral("color")); };
  qint64 now = 0;
  main.GCodeSender->Clock = [&now] { return now; };
  QCOMPARE(bar->text(), QStringLiteral("Waiting for the controller on /dev/ttyFAKE0 ..."));
  panel.Greet();
  panel.Receive({"[VER:1.1h.20190825:Lathe]", "<Run|MPos:1,0,2|FS:100,0>"});
  QCOMPARE(main.lblXpos->text(), QStringLiteral("1.000"));
  QCOMPARE(bar->text(), QStringLiteral("Lathe GRBL VER: 1.1h.20190825 on /dev/ttyFAKE0"));
  QVERIFY(!red());

  panel.Port->Lose(QStringLiteral("/dev/ttyFAKE0: device removed"));
  QCOMPARE(bar->text(), QStringLiteral("CONNECTION LOST on /dev/ttyFAKE0, retrying ..."));
  QVERIFY(red());
  // Why, in words, in the operator messages under the progress line.
  QVERIFY(main.GCodeSender->Messages.All().join('\n').contains("/dev/ttyFAKE0: device removed"));
  QVERIFY(!main.lblError->text().isEmpty());
  // The last values stay readable; the picture and the corner say there is
  // no controller (its last state word would be stale).
  QCOMPARE(main.lblXpos->text(), QStringLiteral("1.000"));
  QCOMPARE(main.lblZPos->text(), QStringLiteral("2.000"));
  QCOMPARE(main.lblStatusSmall->text(), QStringLiteral("Offline"));
  QVERIFY(main.StatusPicture == NoControllerPicture());

  // With CanOpen false the reopen fails. The bar keeps its retrying text, and the assertion below
  // checks that no modal window opened.
  panel.Port->CanOpen = false;
  main.CNC->TryReopen();  // quietly, no box
  QCOMPARE(bar->text(), QStringLiteral("CONNECTION LOST on /dev/ttyFAKE0, retrying ..."));
  QVERIFY(!QApplication::activeModalWidget());
  panel.Port->CanOpen = true;
  // A successful reopen goes back to waiting for the greeting. The Greet after it gives
  // "CONTROLLER BACK" until a [VER:] line restores the version text.
  main.CNC->TryReopen();
  QCOMPARE(bar->text(), QStringLiteral("Waiting for the controller on /dev/ttyFAKE0 ..."));
  QVERIFY(!red());
  panel.Greet();
  QCOMPARE(bar->text(), QStringLiteral("CONTROLLER BACK on /dev/ttyFAKE0"));
  QVERIFY(main.GCodeSender->LastMessage().startsWith(
      QStringLiteral("GSENDER: CONTROLLER BACK ON /dev/ttyFAKE0")));
  panel.Receive({"[VER:1.1h.20190825:Lathe]", "<Idle|MPos:0,0,0|FS:0,0>"});
  QCOMPARE(bar->text(), QStringLiteral("Lathe GRBL VER: 1.1h.20190825 on /dev/ttyFAKE0"));
  // The read-out lives again.
  QCOMPARE(main.lblStatusSmall->text(), QStringLiteral("Idle (0)"));
  QCOMPARE(main.lblXpos->text(), QStringLiteral("0.000"));
  QVERIFY(main.StatusPicture == StatusPicture(0));

  // Ten polls 200 ms apart move the fake clock 2000 ms with no status reply. That is enough for
  // the bar to call the controller silent.
  for (int poll = 0; poll < 10; ++poll) {
    now += 200;
    main.GCodeSender->PollStatus();
  }
  QCOMPARE(bar->text(), QStringLiteral("CONTROLLER NOT ANSWERING on /dev/ttyFAKE0"));
  QVERIFY(red());
  // A single status report is enough to bring back the version text and clear the red.
  panel.Receive({"<Idle|MPos:0,0,0|FS:0,0>"});
  QCOMPARE(bar->text(), QStringLiteral("Lathe GRBL VER: 1.1h.20190825 on /dev/ttyFAKE0"));
  QVERIFY(!red());
}

// QTEST_MAIN builds a full QApplication, which the widget screens and modal checks here need.
QTEST_MAIN(TestReadout)
#include "tst_readout.moc"

// The spindle panel on a memory port: the slider's range and position from
// the controller, the speed sent once when the slider is released, the two
// direction buttons with their start and stop rules, and settings 30 and 31
// missing or unreadable.
#include <QLabel>
#include <QtTest>

#include "frmspindlesetup.h"
#include "manualrig.h"
#include "picturebutton.h"
#include "tahomafont.h"
#include "trackbar.h"

namespace {

// The panel on a rig, shown after the given status report.
struct TSpindleRig : TManualRig {
  TfrmSpindleSetup Spindle;

  // The default settings give a range of 0 to 2000. The report goes in before show(), so the panel
  // opens with that status. Take() then empties what was sent during setup, so each test sees only
  // the panel's own output.
  explicit TSpindleRig(const QString& report = QStringLiteral("<Idle|MPos:0,0,0|FS:0,0>"),
                       const QStringList& settings = {"$25=500.000", "$30=2000", "$31=0"})
      : TManualRig(settings) {
    Spindle.GCodeSender = &Sender;
    Report(report);
    Take();
    Spindle.show();
  }
};

}  // namespace

class TestSpindlePanel : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterTahomaFonts(); }
  void layout();
  void speedSentOnceOnRelease();
  void directionButtons_data();
  void directionButtons();
  void disabledCounterClockwise();
  void sliderFromTheStatusReport_data();
  void sliderFromTheStatusReport();
  void rangeUnknown_data();
  void rangeUnknown();
};

void TestSpindlePanel::layout() {
  TSpindleRig rig;
  TfrmSpindleSetup& spindle = rig.Spindle;
  QCOMPARE(spindle.windowTitle(), QStringLiteral("Spindle setup"));
  QVERIFY(spindle.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(spindle.size(), QSize(600, 800));
  QCOMPARE(spindle.font().pixelSize(), 21);
  QCOMPARE(spindle.lblCaption->text(), QStringLiteral("Spindle manual setup"));
  QCOMPARE(spindle.lblCaption->font().pixelSize(), 43);
  QCOMPARE(spindle.lblSpindleSpeed->geometry(), QRect(24, 104, 545, 52));
  QCOMPARE(spindle.tbSpindleSpeed->geometry(), QRect(48, 184, 481, 103));
  QCOMPARE(spindle.tbSpindleSpeed->tickInterval(), 30);
  QCOMPARE(spindle.btnCW->geometry(), QRect(56, 352, 201, 209));
  QCOMPARE(spindle.btnCCW->geometry(), QRect(336, 352, 201, 209));
  QCOMPARE(spindle.btnClose->geometry(), QRect(492, 704, 92, 85));
  QCOMPARE(spindle.btnCW->ImagesName(), QStringLiteral("ilButtons128"));
  QCOMPARE(spindle.btnCW->ImageIndex(), 11);   // "128_spindel_l"
  QCOMPARE(spindle.btnCCW->ImageIndex(), 12);  // "128_spindel_r"
  QCOMPARE(spindle.btnClose->ImagesName(), QStringLiteral("ilButtons64"));
  QCOMPARE(spindle.btnClose->ImageIndex(), 5);  // "64_exit"
  // The two end labels show the settings as the controller wrote them.
  QCOMPARE(spindle.lblSpindleSpeedMax->text(), QStringLiteral("2000"));
  QCOMPARE(spindle.lblSpindleSpeedMin->text(), QStringLiteral("0"));
  // The speed comes from the second FS value of the report, 0 here.
  QCOMPARE(spindle.lblSpindleSpeed->text(), QStringLiteral("Speed 0 RPM"));
}

void TestSpindlePanel::speedSentOnceOnRelease() {
  TSpindleRig rig;
  TTrackBar* slider = rig.Spindle.tbSpindleSpeed;
  // Dragging alone sends nothing and leaves the label.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, 50));
  QTest::mouseMove(slider, QPoint(300, 50));
  // Setting the value while the mouse is still down sends nothing and leaves the label, so a drag
  // cannot flood the port.
  slider->setValue(1200);
  QCOMPARE(rig.Take(), QByteArray());
  QCOMPARE(rig.Spindle.lblSpindleSpeed->text(), QStringLiteral("Speed 0 RPM"));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(300, 50));
  // The release sends the slider value once and only then updates the label.
  QCOMPARE(rig.Take(), QByteArray("S1200\n"));
  QCOMPARE(rig.Spindle.lblSpindleSpeed->text(), QStringLiteral("Speed 1200 RPM"));

  QTest::mouseClick(rig.Spindle.btnCW, Qt::LeftButton);
  // The direction button stays down after the click, and the other stays up.
  QCOMPARE(rig.Take(), QByteArray("M3\n"));
  QVERIFY(rig.Spindle.btnCW->Pressed());
  QVERIFY(!rig.Spindle.btnCCW->Pressed());
}

void TestSpindlePanel::directionButtons_data() {
  QTest::addColumn<QString>("report");
  QTest::addColumn<bool>("cwDownAtOpen");
  QTest::addColumn<bool>("ccwDownAtOpen");
  QTest::addColumn<QString>("touched");
  QTest::addColumn<QByteArray>("sent");
  QTest::addColumn<bool>("cwDown");
  QTest::addColumn<bool>("ccwDown");
  // The row names tie "A:S" to clockwise and "A:C" to counter-clockwise. Reports without an A
  // field leave both buttons up.
  const QString off = QStringLiteral("<Idle|MPos:0,0,0|FS:0,0|Ov:100,100,100>");
  const QString cw = QStringLiteral("<Idle|MPos:0,0,0|FS:0,800|Ov:100,100,100|A:S>");
  const QString ccw = QStringLiteral("<Idle|MPos:0,0,0|FS:0,800|Ov:100,100,100|A:C>");
  QTest::newRow("CW from standstill")
      << off << false << false << "CW" << QByteArray("M3\n") << true << false;
  QTest::newRow("CCW from standstill")
      << off << false << false << "CCW" << QByteArray("M4\n") << false << true;
  // While the spindle runs, a click on either button sends M5 rather than a new direction, and
  // both buttons come up.
  QTest::newRow("running CW, CCW stops")
      << cw << true << false << "CCW" << QByteArray("M5\n") << false << false;
  QTest::newRow("running CW, CW stops")
      << cw << true << false << "CW" << QByteArray("M5\n") << false << false;
  QTest::newRow("running CCW, CW stops")
      << ccw << false << true << "CW" << QByteArray("M5\n") << false << false;
  // With a direction present the button counts as down even at speed 0, so the click stops the
  // spindle.
  QTest::newRow("speed 0 but direction 1: CW stops")
      << "<Idle|MPos:0,0,0|FS:0,0|Ov:100,100,100|A:S>" << true << false << "CW"
      << QByteArray("M5\n") << false << false;
  // When the speed is 300 but no direction is reported, neither button is down and the click sends
  // nothing.
  QTest::newRow("turning with no direction: start refused")
      << "<Idle|MPos:0,0,0|FS:0,300|Ov:100,100,100>" << false << false << "CW" << QByteArray()
      << false << false;
}

void TestSpindlePanel::directionButtons() {
  QFETCH(QString, report);
  QFETCH(bool, cwDownAtOpen);
  QFETCH(bool, ccwDownAtOpen);
  QFETCH(QString, touched);
  QFETCH(QByteArray, sent);
  QFETCH(bool, cwDown);
  QFETCH(bool, ccwDown);
  TSpindleRig rig(report);
  // The buttons are checked at opening first, so each row shows both the state read from the
  // report and the effect of one click.
  QCOMPARE(rig.Spindle.btnCW->Pressed(), cwDownAtOpen);
  QCOMPARE(rig.Spindle.btnCCW->Pressed(), ccwDownAtOpen);
  QTest::mouseClick(touched == "CW" ? rig.Spindle.btnCW : rig.Spindle.btnCCW, Qt::LeftButton);
  QCOMPARE(rig.Take(), sent);
  QCOMPARE(rig.Spindle.btnCW->Pressed(), cwDown);
  QCOMPARE(rig.Spindle.btnCCW->Pressed(), ccwDown);
}

// The configuration disables counter-clockwise: only clockwise starts, and
// the clockwise button still stops a spindle turning the other way.
void TestSpindlePanel::disabledCounterClockwise() {
  {
    // The spindle turns counter-clockwise at 500. The disabled button gets no click, but the
    // clockwise one still sends M5.
    TSpindleRig rig(QStringLiteral("<Idle|MPos:0,0,0|FS:0,500|Ov:100,100,100|A:C>"));
    rig.Spindle.btnCCW->setEnabled(false);
    QTest::mouseClick(rig.Spindle.btnCCW, Qt::LeftButton);
    QCOMPARE(rig.Take(), QByteArray());
    QTest::mouseClick(rig.Spindle.btnCW, Qt::LeftButton);
    QCOMPARE(rig.Take(), QByteArray("M5\n"));
  }
  // At standstill, the clockwise button alone can start the spindle.
  TSpindleRig rig;
  rig.Spindle.btnCCW->setEnabled(false);
  QTest::mouseClick(rig.Spindle.btnCCW, Qt::LeftButton);
  QCOMPARE(rig.Take(), QByteArray());
  QTest::mouseClick(rig.Spindle.btnCW, Qt::LeftButton);
  QCOMPARE(rig.Take(), QByteArray("M3\n"));
}

void TestSpindlePanel::sliderFromTheStatusReport_data() {
  QTest::addColumn<QString>("minimum");
  QTest::addColumn<QString>("maximum");
  QTest::addColumn<QString>("speed");
  QTest::addColumn<int>("position");
  // The speed is rounded half to even, so 999.5 gives 1000 and 998.5 gives 998. It is then held
  // within the range set by settings 31 and 30.
  QTest::newRow("999.5 rounds to even 1000") << "0"
                                             << "2000"
                                             << "999.5" << 1000;
  QTest::newRow("998.5 rounds to even 998") << "0"
                                            << "2000"
                                            << "998.5" << 998;
  QTest::newRow("above the maximum: the top") << "0"
                                              << "1000"
                                              << "1500" << 1000;
  QTest::newRow("below the minimum: the bottom") << "100"
                                                 << "1000"
                                                 << "50" << 100;
  // With 1000.4 as the maximum, a speed of 5000 lands on 1000. The minimum label keeps "99.5" as
  // written.
  QTest::newRow("settings with decimals") << "99.5"
                                          << "1000.4"
                                          << "5000" << 1000;
}

void TestSpindlePanel::sliderFromTheStatusReport() {
  QFETCH(QString, minimum);
  QFETCH(QString, maximum);
  QFETCH(QString, speed);
  QFETCH(int, position);
  // Only settings 30 and 31 are given here, so these rows do not depend on the defaults.
  TSpindleRig rig(QStringLiteral("<Idle|MPos:0,0,0|FS:0,%1>").arg(speed),
                  {"$30=" + maximum, "$31=" + minimum});
  QCOMPARE(rig.Spindle.tbSpindleSpeed->value(), position);
  QCOMPARE(rig.Spindle.lblSpindleSpeed->text(), QStringLiteral("Speed %1 RPM").arg(position));
  QCOMPARE(rig.Spindle.lblSpindleSpeedMin->text(), minimum);
}

void TestSpindlePanel::rangeUnknown_data() {
  QTest::addColumn<QStringList>("settings");
  QTest::addColumn<QString>("note");
  QTest::newRow("setting 30 not read yet")
      << QStringList({"$31=0"}) << "Speed range unknown: setting $30 not read yet";
  QTest::newRow("setting 31 not a number")
      << QStringList({"$30=1000", "$31=low"})
      << "Speed range unknown: setting $31 is \"low\", not a number";
}

// The panel opens and says what is missing; no speed goes out, while the
// buttons still start and stop the spindle.
void TestSpindlePanel::rangeUnknown() {
  QFETCH(QStringList, settings);
  QFETCH(QString, note);
  TSpindleRig rig(QStringLiteral("<Idle|MPos:0,0,0|FS:0,0>"), settings);
  QCOMPARE(rig.Spindle.lblSpindleSpeed->text(), note);
  // Without a known range the slider is disabled.
  QVERIFY(!rig.Spindle.tbSpindleSpeed->isEnabled());
  // Even calling the release handler directly sends no speed.
  rig.Spindle.tbSpindleSpeedMouseUp();
  QCOMPARE(rig.Take(), QByteArray());
  QTest::mouseClick(rig.Spindle.btnCW, Qt::LeftButton);
  // The first click starts the spindle and the second stops it, so the buttons work without a
  // range.
  QTest::mouseClick(rig.Spindle.btnCW, Qt::LeftButton);
  QCOMPARE(rig.Take(), QByteArray("M3\nM5\n"));

  // Once both exist, the next opening has the range.
  rig.Port.Receive("$30=1000\r\n$31=0\r\n");
  rig.Spindle.hide();
  rig.Spindle.show();
  QVERIFY(rig.Spindle.tbSpindleSpeed->isEnabled());
  QCOMPARE(rig.Spindle.lblSpindleSpeed->text(), QStringLiteral("Speed 0 RPM"));
}

QTEST_MAIN(TestSpindlePanel)
#include "tst_spindlepanel.moc"

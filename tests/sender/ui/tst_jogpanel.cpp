// The jog panel on a memory port and a manual clock: the feed line, the step
// cycle, the increments while a direction button is held and the jog cancel
// on every way a hold can end, the limit on increments running ahead of the
// machine, and a missing or unreadable setting 25.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "frmjogwindow.h"
#include "holdendings.h"
#include "manualrig.h"
#include "picturebutton.h"
#include "tahomafont.h"
#include "trackbar.h"

namespace {

// The panel shown on its own, wired to a rig, its timer on a manual clock.
struct TJogRig : TManualRig {
  TfrmJogWindow Jog;

  explicit TJogRig(const QStringList& settings = {"$25=500.000", "$30=1000", "$31=0"})
      : TManualRig(settings) {
    Jog.GCodeSender = &Sender;
    Jog.tmrJog.UseManualClock();
    Jog.show();
  }

  // Jog lines written since the last look, without the real-time bytes.
  QStringList JogLines(const QByteArray& written) const {
    QStringList lines;
    for (const QString& line : QString::fromLatin1(written).split(u'\n'))
      if (line.startsWith(QStringLiteral("$J="))) lines << line;
    return lines;
  }
};

// A machine behind the memory port: it takes each jog line into its queue,
// answers "ok" at once as the firmware does, moves through the queue at a
// given speed and reports its position. Time passes in steps of 100 ms on
// the panel's clock and the machine's together.
struct TMachine {
  TMachine(TJogRig& rig, double mmPerSecond) : Rig(rig), MmPerSecond(mmPerSecond) {}

  TJogRig& Rig;
  double MmPerSecond;
  double X = 0, Z = 0;
  QList<QPair<QChar, double>> Queue;  // axis and signed distance still to go
  QStringList Lines;                  // every jog line taken
  QByteArray Bytes;                   // everything written, in order

  void Run(int ms) {
    for (int passed = 0; passed < ms;) {
      const int slice = qMin(100, ms - passed);
      Rig.Jog.tmrJog.Advance(slice);
      passed += slice;
      Take();
      Move(MmPerSecond * slice / 1000.0);
      Rig.Report(QStringLiteral("<%1|MPos:%2,0.000,%3|FS:0,0>")
                     .arg(Queue.isEmpty() ? "Idle" : "Jog")
                     .arg(X, 0, 'f', 3)
                     .arg(Z, 0, 'f', 3));
    }
  }

  void Take() {
    const QByteArray written = Rig.Take();
    Bytes += written;
    static const QRegularExpression word(QStringLiteral("^\\$J=G91 G21 ([XZ])(-?[0-9.]+) F"));
    for (const QString& line : Rig.JogLines(written)) {
      Lines << line;
      const QRegularExpressionMatch match = word.match(line);
      QVERIFY2(match.hasMatch(), qPrintable(line));
      Queue.append({match.captured(1)[0], match.captured(2).toDouble()});
      Rig.Port.Receive("ok\r\n");
    }
    if (written.contains('\x85')) Queue.clear();  // jog cancel drops the rest
  }

  void Move(double distance) {
    while (distance > 1e-12 && !Queue.isEmpty()) {
      auto& [axis, left] = Queue.first();
      const double part = qMin(distance, qAbs(left));
      const double signedPart = left < 0 ? -part : part;
      (axis == u'X' ? X : Z) += signedPart;
      left -= signedPart;
      distance -= part;
      if (qAbs(left) < 1e-12) Queue.removeFirst();
    }
  }
};

}  // namespace

class TestJogPanel : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterTahomaFonts(); }
  void layoutAndFeedLine();
  void stepCycleKeptBetweenOpenings();
  void holdSendsAnIncrementEvery200Ms();
  void heldTextFixedAtThePress();
  void everyEndOfAHoldCancels_data() { HoldEndings_data(); }
  void everyEndOfAHoldCancels();
  void lostConnectionStopsRepeating();
  void lateAnswerGetsASecondCancel();
  void incrementsDoNotRunFarAhead();
  void nothingSentWithoutAFeedOrInTheWrongState_data();
  void nothingSentWithoutAFeedOrInTheWrongState();
};

void TestJogPanel::layoutAndFeedLine() {
  TJogRig rig;
  TfrmJogWindow& jog = rig.Jog;
  QCOMPARE(jog.windowTitle(), QStringLiteral("Jog"));
  QVERIFY(jog.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(jog.size(), QSize(600, 800));
  QCOMPARE(jog.font().pixelSize(), 43);
  QCOMPARE(jog.lblCaption->text(), QStringLiteral("CNC Jog panel"));
  // X minus on top, X plus at the bottom, Z minus left, Z plus right.
  QCOMPARE(jog.btnJogXB->geometry(), QRect(216, 80, 161, 161));
  QCOMPARE(jog.btnJogZB->geometry(), QRect(24, 272, 161, 161));
  QCOMPARE(jog.btnJogValue->geometry(), QRect(216, 272, 160, 161));
  QCOMPARE(jog.btnJogZF->geometry(), QRect(408, 272, 161, 161));
  QCOMPARE(jog.btnJogXF->geometry(), QRect(216, 464, 161, 161));
  QCOMPARE(jog.btnClose->geometry(), QRect(510, 715, 81, 81));
  const QStringList pictures{
      jog.ilJog.Name(jog.btnJogXB->ImageIndex()), jog.ilJog.Name(jog.btnJogZB->ImageIndex()),
      jog.ilJog.Name(jog.btnJogZF->ImageIndex()), jog.ilJog.Name(jog.btnJogXF->ImageIndex())};
  QCOMPARE(pictures, QStringList({"jog_2", "jog_1", "jog_3", "jog_4"}));
  QCOMPARE(jog.ilJog.FrameSize(), QSize(128, 128));
  QVERIFY(jog.ilJog.Frame(0, 0) != jog.ilJog.Frame(2, 0));

  QCOMPARE(jog.tbJogFeed->geometry(), QRect(8, 690, 473, 103));
  QCOMPARE(jog.tbJogFeed->value(), 50);
  QCOMPARE(jog.lblJogFeed->text(), QStringLiteral("Feed: 250.0 mm/min (50%)"));
  QCOMPARE(jog.lblJogFeed->pos(), QPoint(12, 631));
  QCOMPARE(jog.JogFeed, 250.0);
  jog.tbJogFeed->setValue(jog.tbJogFeed->value() + jog.tbJogFeed->singleStep());
  QCOMPARE(jog.lblJogFeed->text(), QStringLiteral("Feed: 300.0 mm/min (60%)"));
  // A touch on the bar puts the thumb there.
  QTest::mouseClick(jog.tbJogFeed, Qt::LeftButton, {}, QPoint(jog.tbJogFeed->width() - 1, 50));
  QCOMPARE(jog.lblJogFeed->text(), QStringLiteral("Feed: 500.0 mm/min (100%)"));
  // The slider moved while the panel is hidden shows on the next opening.
  jog.hide();
  jog.tbJogFeed->setValue(5);
  QCOMPARE(jog.lblJogFeed->text(), QStringLiteral("Feed: 500.0 mm/min (100%)"));
  jog.show();
  QCOMPARE(jog.lblJogFeed->text(), QStringLiteral("Feed: 25.0 mm/min (5%)"));

  // A fast machine's feed line still fits the panel, in smaller letters.
  TJogRig fast({"$25=4000.000"});
  fast.Jog.tbJogFeed->setValue(100);
  QCOMPARE(fast.Jog.lblJogFeed->text(), QStringLiteral("Feed: 4000.0 mm/min (100%)"));
  QVERIFY(fast.Jog.lblJogFeed->geometry().right() < fast.Jog.width());
  QVERIFY(fast.Jog.lblJogFeed->font().pixelSize() >= 21);
}

void TestJogPanel::stepCycleKeptBetweenOpenings() {
  TJogRig rig;
  TfrmJogWindow& jog = rig.Jog;
  QCOMPARE(jog.btnJogValue->text(), QStringLiteral("0.01"));
  QStringList shown;
  for (int touch = 0; touch < 3; ++touch) {
    QTest::mouseClick(jog.btnJogValue, Qt::LeftButton);
    shown << jog.btnJogValue->text();
  }
  QCOMPARE(shown, QStringList({"0.10", "1.00", "0.01"}));
  QTest::mouseClick(jog.btnJogValue, Qt::LeftButton);
  jog.tbJogFeed->setValue(30);
  jog.hide();
  jog.show();
  QCOMPARE(jog.btnJogValue->text(), QStringLiteral("0.10"));
  QCOMPARE(jog.JogStep, 0.1);
  QCOMPARE(jog.lblJogFeed->text(), QStringLiteral("Feed: 150.0 mm/min (30%)"));
  QVERIFY(rig.Take().isEmpty());  // none of this talks to the controller
}

void TestJogPanel::holdSendsAnIncrementEvery200Ms() {
  TJogRig rig;
  TMachine machine{rig, 1000};
  QTest::mouseClick(rig.Jog.btnJogValue, Qt::LeftButton);  // step 0.1
  QTest::mousePress(rig.Jog.btnJogXB, Qt::LeftButton);
  QCOMPARE(rig.Jog.JogAxisText, QStringLiteral("X-0.10"));
  machine.Run(199);
  QCOMPARE(machine.Lines.size(), 0);  // nothing at the press
  machine.Run(1);
  QCOMPARE(machine.Lines.size(), 1);
  machine.Run(850);  // just over one second held
  QTest::mouseRelease(rig.Jog.btnJogXB, Qt::LeftButton);
  machine.Run(1000);
  QCOMPARE(machine.Lines, QStringList(5, QStringLiteral("$J=G91 G21 X-0.10 F250.000")));
  QVERIFY(machine.Bytes.endsWith("\x85"));
  QCOMPARE(machine.Bytes.count('\x85'), 1);
  QCOMPARE(machine.X, -0.5);
  QVERIFY(!rig.Jog.tmrJog.IsActive());
  QCOMPARE(rig.Jog.JogAxisText, QString());

  // A touch shorter than one interval sends no increment, but the cancel.
  QTest::mousePress(rig.Jog.btnJogZF, Qt::LeftButton);
  machine.Run(150);
  QTest::mouseRelease(rig.Jog.btnJogZF, Qt::LeftButton);
  machine.Run(400);
  QCOMPARE(machine.Lines.size(), 5);
  QCOMPARE(machine.Bytes.count('\x85'), 2);
}

void TestJogPanel::heldTextFixedAtThePress() {
  TJogRig rig;
  TMachine machine{rig, 1000};
  QTest::mousePress(rig.Jog.btnJogZF, Qt::LeftButton);
  machine.Run(200);
  QTest::mouseClick(rig.Jog.btnJogValue, Qt::LeftButton);  // 0.1 from now on
  machine.Run(400);
  QTest::mouseRelease(rig.Jog.btnJogZF, Qt::LeftButton);
  QTest::mousePress(rig.Jog.btnJogZB, Qt::LeftButton);
  machine.Run(200);
  QTest::mouseRelease(rig.Jog.btnJogZB, Qt::LeftButton);
  QCOMPARE(machine.Lines, QStringList({"$J=G91 G21 Z0.01 F250.000", "$J=G91 G21 Z0.01 F250.000",
                                       "$J=G91 G21 Z0.01 F250.000", "$J=G91 G21 Z-0.10 F250.000"}));
}

// However the hold ends, the increments stop at once and the cancel goes
// out exactly once; nothing that happens afterwards sends anything.
void TestJogPanel::everyEndOfAHoldCancels() {
  QFETCH(THoldEnd, way);
  TJogRig rig;
  TMachine machine{rig, 1000};
  TfrmJogWindow& jog = rig.Jog;
  StartHold(way, &jog, jog.btnJogXF);
  QVERIFY(jog.Holding());
  machine.Run(450);
  QCOMPARE(machine.Lines.size(), 2);
  EndHold(way, &jog, jog.btnJogXF, jog.btnJogZF);
  QVERIFY(!jog.Holding());
  QVERIFY(!jog.tmrJog.IsActive());
  QCOMPARE(jog.JogAxisText, QString());
  machine.Take();
  QVERIFY(machine.Bytes.endsWith("\x85"));
  CleanUpAfter(way, &jog, jog.btnJogXF, jog.btnJogZF);
  machine.Run(1000);
  QVERIFY(!jog.Holding());
  QCOMPARE(machine.Lines.size(), 2);
  QCOMPARE(machine.Bytes.count('\x85'), 1);
  QVERIFY(!jog.btnJogXF->isDown());
}

void TestJogPanel::lostConnectionStopsRepeating() {
  TJogRig rig;
  TMachine machine{rig, 1000};
  QTest::mousePress(rig.Jog.btnJogXB, Qt::LeftButton);
  machine.Run(450);
  rig.Port.Lose(QStringLiteral("device unplugged"));
  machine.Run(200);
  QVERIFY(!rig.Jog.Holding());
  QVERIFY(!rig.Jog.tmrJog.IsActive());
  QCOMPARE(machine.Lines.size(), 2);
  QTest::mouseRelease(rig.Jog.btnJogXB, Qt::LeftButton);
  machine.Run(1000);
  QCOMPARE(machine.Lines.size(), 2);
}

// An increment still unanswered at the release may reach the controller
// after the cancel, find it idle and run: once it is answered, the cancel
// goes out again.
void TestJogPanel::lateAnswerGetsASecondCancel() {
  TJogRig rig;
  TfrmJogWindow& jog = rig.Jog;
  jog.tmrCancelAgain.UseManualClock();
  QTest::mousePress(jog.btnJogXF, Qt::LeftButton);
  jog.tmrJog.Advance(200);
  QTest::mouseRelease(jog.btnJogXF, Qt::LeftButton);
  QCOMPARE(rig.Take(), QByteArray("$J=G91 G21 X0.01 F250.000\n\x85"));
  jog.tmrCancelAgain.Advance(100);
  QCOMPARE(rig.Take(), QByteArray());
  rig.Port.Receive("ok\r\n");
  jog.tmrCancelAgain.Advance(10);
  QCOMPARE(rig.Take(), QByteArray("\x85"));
  jog.tmrCancelAgain.Advance(1000);
  QCOMPARE(rig.Take(), QByteArray());

  // An answer that never comes: it gives up after two seconds.
  QTest::mousePress(jog.btnJogXF, Qt::LeftButton);
  jog.tmrJog.Advance(200);
  QTest::mouseRelease(jog.btnJogXF, Qt::LeftButton);
  rig.Take();
  jog.tmrCancelAgain.Advance(2100);
  QVERIFY(!jog.tmrCancelAgain.IsActive());
  rig.Port.Receive("ok\r\n");
  jog.tmrCancelAgain.Advance(100);
  QCOMPARE(rig.Take(), QByteArray());
}

// At 5 % of 500 mm/min a 1 mm step takes 2.4 s while ticks come every
// 0.2 s: the increments of a hold may lead the machine by at most two steps
// before the next one goes out.
void TestJogPanel::incrementsDoNotRunFarAhead() {
  TJogRig rig;
  TMachine machine{rig, 25.0 / 60.0};
  rig.Jog.tbJogFeed->setValue(5);
  QTest::mouseClick(rig.Jog.btnJogValue, Qt::LeftButton);
  QTest::mouseClick(rig.Jog.btnJogValue, Qt::LeftButton);  // step 1
  QTest::mousePress(rig.Jog.btnJogXF, Qt::LeftButton);
  QList<int> sentAfterEachSecond;
  for (int second = 0; second < 8; ++second) {
    machine.Run(1000);
    sentAfterEachSecond << machine.Lines.size();
  }
  QTest::mouseRelease(rig.Jog.btnJogXF, Qt::LeftButton);
  // Worked out by hand: the lines go out at 0.2, 0.4 and 0.6 s; then one
  // more at the first tick after a report shows the machine another whole
  // step on (it moves 0.4167 mm/s from 0.2 s: 1 mm reported at 2.5 s, sent
  // at 2.6 s; 2 mm at 4.9 s, sent at 5.0 s; 3 mm at 7.3 s, sent at 7.4 s).
  QCOMPARE(sentAfterEachSecond, QList<int>({3, 3, 4, 4, 5, 5, 5, 6}));
  QCOMPARE(machine.Lines.first(), QStringLiteral("$J=G91 G21 X1.00 F25.000"));
  // The cancel drops what was queued: the machine stops where it was.
  const double stoppedAt = machine.X;
  machine.Run(2000);
  QCOMPARE(machine.X, stoppedAt);
  QVERIFY(stoppedAt < 3.5);
}

void TestJogPanel::nothingSentWithoutAFeedOrInTheWrongState_data() {
  QTest::addColumn<QStringList>("settings");
  QTest::addColumn<QString>("state");
  QTest::addColumn<QString>("feedLine");
  QTest::newRow("setting 25 not read yet") << QStringList({"$30=1000"}) << "Idle"
                                           << "Jog feed unknown: setting $25 not read yet";
  QTest::newRow("setting 25 not a number")
      << QStringList({"$25=fast", "$30=1000"}) << "Idle"
      << "Jog feed unknown: setting $25 is \"fast\", not a number";
  QTest::newRow("controller in alarm") << QStringList({"$25=500.000"}) << "Alarm"
                                       << "Feed: 250.0 mm/min (50%)";
  QTest::newRow("program running") << QStringList({"$25=500.000"}) << "Run"
                                   << "Feed: 250.0 mm/min (50%)";
}

void TestJogPanel::nothingSentWithoutAFeedOrInTheWrongState() {
  QFETCH(QStringList, settings);
  QFETCH(QString, state);
  QFETCH(QString, feedLine);
  TJogRig rig(settings);
  rig.Report(QStringLiteral("<%1|MPos:0.000,0.000,0.000|FS:0,0>").arg(state));
  rig.Jog.hide();
  rig.Jog.show();
  QCOMPARE(rig.Jog.lblJogFeed->text(), feedLine);
  QVERIFY(rig.Jog.lblJogFeed->geometry().right() < rig.Jog.width());
  QTest::mousePress(rig.Jog.btnJogZB, Qt::LeftButton);
  rig.Jog.tmrJog.Advance(1000);
  QCOMPARE(rig.Take(), QByteArray());
  QTest::mouseRelease(rig.Jog.btnJogZB, Qt::LeftButton);
  QCOMPARE(rig.Take(), QByteArray("\x85"));

  // Once the value and an idle state exist, a hold jogs at its feed.
  rig.Report(QStringLiteral("<Idle|MPos:0.000,0.000,0.000|FS:0,0>"));
  rig.Port.Receive("$25=500.000\r\n");
  QTest::mousePress(rig.Jog.btnJogZB, Qt::LeftButton);
  rig.Jog.tmrJog.Advance(200);
  QTest::mouseRelease(rig.Jog.btnJogZB, Qt::LeftButton);
  QCOMPARE(rig.Take(), QByteArray("$J=G91 G21 Z-0.01 F250.000\n\x85"));
}

QTEST_MAIN(TestJogPanel)
#include "tst_jogpanel.moc"

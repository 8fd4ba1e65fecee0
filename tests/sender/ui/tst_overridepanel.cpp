// The override panel on a memory port and a manual clock: the step buttons
// send on the press and every 300 ms while held, stop on every way a hold
// can end, "100" and the rapid buttons send once per click, and the headings
// show the percentages of a status report.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "frmoverride.h"
#include "holdendings.h"
#include "manualrig.h"
#include "tahomafont.h"
#include "textutil.h"

namespace {

// The panel sends through the rig's Sender. Its button timer runs on a manual clock, so Advance
// alone fires repeats. It is shown so that simulated mouse events reach the buttons.
struct TOverrideRig : TManualRig {
  TfrmOverride Override;

  TOverrideRig() {
    Override.GCodeSender = &Sender;
    Override.tmrBtn.UseManualClock();
    Override.show();
  }
};

}  // namespace

class TestOverridePanel : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterTahomaFonts(); }
  void layout();
  void tapSendsOneStep();
  void holdRepeatsEvery300Ms_data();
  void holdRepeatsEvery300Ms();
  void oneCommandPerClick_data();
  void oneCommandPerClick();
  // The ways a hold can end come from a shared table, so every panel with held buttons checks the
  // same cases.
  void everyEndOfAHoldStops_data() { HoldEndings_data(); }
  void everyEndOfAHoldStops();
  void lostConnectionStopsRepeating();
  void headingsFromTheReport();
};

void TestOverridePanel::layout() {
  TOverrideRig rig;
  TfrmOverride& panel = rig.Override;
  QCOMPARE(panel.windowTitle(), QStringLiteral("Edit override"));
  QVERIFY(panel.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(panel.size(), QSize(600, 800));
  const struct {
    QWidget* widget;
    QRect geometry;
    const char* caption;
  } places[] = {
      {panel.lblFeedOver, {12, 7, 573, 58}, "Feed override"},
      {panel.btnFeed1d, {16, 67, 97, 102}, "-1"},
      {panel.btnFeed10d, {120, 67, 113, 102}, "-10"},
      {panel.btnFeed100, {240, 67, 129, 102}, "100"},
      {panel.btnFeed10i, {376, 67, 113, 102}, "+10"},
      {panel.btnFeed1i, {496, 67, 97, 102}, "+1"},
      {panel.lblRapidOver, {10, 215, 573, 58}, "Rapid override"},
      {panel.btnRapid25, {64, 283, 129, 102}, "25%"},
      {panel.btnRapid50, {240, 283, 129, 102}, "50%"},
      {panel.btnRapid100, {416, 283, 129, 102}, "100%"},
      {panel.lblSpindleOver, {20, 431, 573, 58}, "Spindle override"},
      {panel.btnSpindle1d, {16, 491, 97, 102}, "-1"},
      {panel.btnSpindle10d, {120, 491, 113, 102}, "-10"},
      {panel.btnSpindle100, {240, 491, 129, 102}, "100"},
      {panel.btnSpindle10i, {376, 491, 113, 102}, "+10"},
      {panel.btnSpindle1i, {495, 491, 97, 102}, "+1"},
  };
  for (const auto& place : places) {
    QCOMPARE(place.widget->geometry(), place.geometry);
    // Each entry is either a label or a push button, and the caption is read from whichever cast
    // succeeds.
    const auto* label = qobject_cast<QLabel*>(place.widget);
    const auto* button = qobject_cast<QPushButton*>(place.widget);
    QCOMPARE(label ? label->text() : button->text(), QString::fromLatin1(place.caption));
    QCOMPARE(place.widget->font().pixelSize(), 43);
  }
  // Only the feed heading is checked for centring.
  QCOMPARE(panel.lblFeedOver->alignment(), Qt::AlignCenter);
}

void TestOverridePanel::tapSendsOneStep() {
  TOverrideRig rig;
  QTest::mousePress(rig.Override.btnFeed1i, Qt::LeftButton);
  // The release comes 1 ms before the first repeat at 300 ms, so only the byte sent on the press
  // goes out. The following 1000 ms show that the timer stopped.
  rig.Override.tmrBtn.Advance(299);
  QTest::mouseRelease(rig.Override.btnFeed1i, Qt::LeftButton);
  rig.Override.tmrBtn.Advance(1000);
  QCOMPARE(rig.Take(), QByteArray("\x93"));
  // Releasing resets the feed step code to 0.
  QCOMPARE(rig.Override.FeedCode, 0);
}

void TestOverridePanel::holdRepeatsEvery300Ms_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<char>("byte");
  QTest::newRow("feed -10") << "btnFeed10d" << '\x92';
  QTest::newRow("feed +10") << "btnFeed10i" << '\x91';
  QTest::newRow("feed -1") << "btnFeed1d" << '\x94';
  QTest::newRow("spindle +1, no feed byte") << "btnSpindle1i" << '\x9c';
  QTest::newRow("spindle -10") << "btnSpindle10d" << '\x9b';
  QTest::newRow("spindle +10") << "btnSpindle10i" << '\x9a';
  QTest::newRow("spindle -1") << "btnSpindle1d" << '\x9d';
}

// Held just over one second: a step on the press and after 300, 600 and
// 900 ms, only of the group held.
void TestOverridePanel::holdRepeatsEvery300Ms() {
  QFETCH(QString, button);
  QFETCH(char, byte);
  TOverrideRig rig;
  auto* held = rig.Override.findChild<QPushButton*>(button);
  QVERIFY(held);
  QTest::mousePress(held, Qt::LeftButton);
  QList<int> counts;
  // The steps add up to 0, 299, 300, 599, 600, 899, 900 and 1050 ms. So the count rises exactly at
  // 300, 600 and 900 ms, from 1 to 4.
  for (int ms : {0, 299, 1, 299, 1, 299, 1, 150}) {
    rig.Override.tmrBtn.Advance(ms);
    counts << rig.Port.Written.size();
  }
  QTest::mouseRelease(held, Qt::LeftButton);
  rig.Override.tmrBtn.Advance(1000);
  QCOMPARE(counts, QList<int>({1, 1, 2, 2, 3, 3, 4, 4}));
  // All four sends are the held button's byte. No byte of the other group is mixed in.
  QCOMPARE(rig.Take(), QByteArray(4, byte));
}

void TestOverridePanel::oneCommandPerClick_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QByteArray>("sent");
  QTest::newRow("feed 100") << "btnFeed100" << QByteArray("\x90");
  QTest::newRow("spindle 100") << "btnSpindle100" << QByteArray("\x99");
  QTest::newRow("rapid 25") << "btnRapid25" << QByteArray("\x97");
  QTest::newRow("rapid 50") << "btnRapid50" << QByteArray("\x96");
  QTest::newRow("rapid 100") << "btnRapid100" << QByteArray("\x95");
}

void TestOverridePanel::oneCommandPerClick() {
  QFETCH(QString, button);
  QFETCH(QByteArray, sent);
  TOverrideRig rig;
  auto* held = rig.Override.findChild<QPushButton*>(button);
  QTest::mousePress(held, Qt::LeftButton);
  rig.Override.tmrBtn.Advance(1000);
  // Even after 1000 ms of pressing, these buttons neither send nor repeat. Their one byte goes out
  // on the release.
  QCOMPARE(rig.Take(), QByteArray());  // no step on the press, no repeat
  QTest::mouseRelease(held, Qt::LeftButton);
  QCOMPARE(rig.Take(), sent);
  // These buttons leave no timer running.
  QVERIFY(!rig.Override.tmrBtn.IsActive());
}

void TestOverridePanel::everyEndOfAHoldStops() {
  QFETCH(THoldEnd, way);
  TOverrideRig rig;
  TfrmOverride& panel = rig.Override;
  StartHold(way, &panel, panel.btnSpindle10d);
  QVERIFY(panel.Holding());
  // By 450 ms there are two sends: one on the press and one at 300 ms.
  panel.tmrBtn.Advance(450);
  QCOMPARE(rig.Take(), QByteArray(2, '\x9b'));
  // The other button is passed so that ways of ending that involve a second button can use it.
  EndHold(way, &panel, panel.btnSpindle10d, panel.btnFeed10i);
  QVERIFY(!panel.Holding());
  QVERIFY(!panel.tmrBtn.IsActive());
  QCOMPARE(panel.FeedCode, 0);
  QCOMPARE(panel.SpindleCode, 0);
  CleanUpAfter(way, &panel, panel.btnSpindle10d, panel.btnFeed10i);
  // A further second with nothing sent shows that no repeat survives the end of the hold.
  panel.tmrBtn.Advance(1000);
  QCOMPARE(rig.Take(), QByteArray());
}

void TestOverridePanel::lostConnectionStopsRepeating() {
  TOverrideRig rig;
  QTest::mousePress(rig.Override.btnFeed10i, Qt::LeftButton);
  // By 400 ms two bytes are out: one on the press and one at 300 ms.
  rig.Override.tmrBtn.Advance(400);
  rig.Port.Lose(QStringLiteral("device unplugged"));
  // The repeat due at 600 ms sends nothing after the loss. Holding and the timer end before the
  // button is released.
  rig.Override.tmrBtn.Advance(300);
  QVERIFY(!rig.Override.Holding());
  QVERIFY(!rig.Override.tmrBtn.IsActive());
  QTest::mouseRelease(rig.Override.btnFeed10i, Qt::LeftButton);
  QCOMPARE(rig.Take(), QByteArray(2, '\x91'));
}

void TestOverridePanel::headingsFromTheReport() {
  TOverrideRig rig;
  // The spindle value 60.5 shows as 60, while 61.5 below shows as 62. Halves round to the even
  // neighbour.
  rig.Override.ShowOverrides(ParseTriple(QStringLiteral("110,25,60.5")));
  QCOMPARE(rig.Override.lblFeedOver->text(), QStringLiteral("Feed override 110%"));
  QCOMPARE(rig.Override.lblRapidOver->text(), QStringLiteral("Rapid override 25%"));
  QCOMPARE(rig.Override.lblSpindleOver->text(), QStringLiteral("Spindle override 60%"));
  rig.Override.ShowOverrides(ParseTriple(QStringLiteral("200,100,61.5")));
  QCOMPARE(rig.Override.lblSpindleOver->text(), QStringLiteral("Spindle override 62%"));
}

QTEST_MAIN(TestOverridePanel)
#include "tst_overridepanel.moc"

// The manual panels as the main screen opens them: each in the area right of
// the read-out, modal, with the status poll and the read-out going on; the
// override headings follow the status reports whether the panel is open or
// not; a lost connection ends a held jog or override at once.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "cnc.h"
#include "frmjogwindow.h"
#include "frmoverride.h"
#include "frmspindlesetup.h"
#include "gcodesender.h"
#include "keeppicture.h"
#include "panelfixture.h"
#include "picturebutton.h"
#include "readoutlabel.h"
#include "repeattimer.h"

// Drives the main screen through a fixture that stands between it and a simulated port. Each test
// greets the controller, feeds it status lines with Receive and reads what went out with
// TakeWritten. The panel test clicks a main-screen button and answers the panel from inside its
// exec through AnswerNextModal. Everything about the open panel is copied into locals there and
// compared only after the click returns. The other two tests use the panels the main screen owns
// directly, shown or hidden, and end holds by making the port Lose its connection.
class TestManualPanels : public QObject {
  Q_OBJECT

 private slots:
  void panelsOpenBesideTheReadout_data();
  void panelsOpenBesideTheReadout();
  void headingsFollowTheReports();
  void lostConnectionEndsHolds();
};

namespace {

// Brings the fixture to a greeted, idle controller with $25, $30 and $31 set and all overrides at
// 100. It then clears the pending command list and drains the written bytes, so each test starts
// with an empty queue and an empty output.
void MakeIdle(TPanelFixture& panel) {
  panel.Greet();
  panel.Receive({QStringLiteral("$25=500.000"), QStringLiteral("$30=1000.000"),
                 QStringLiteral("$31=0.000"),
                 QStringLiteral("<Idle|MPos:0,0,0|FS:0,0|Ov:100,100,100>")});
  panel.Main->CNC->PendingCommands.clear();
  panel.TakeWritten();
}

}  // namespace

// One row per main-screen button, with the objectName of the panel it should open; the panel name
// also names the kept picture.
void TestManualPanels::panelsOpenBesideTheReadout_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("panel");
  QTest::newRow("jog") << "btnJog"
                       << "frmJogWindow";
  QTest::newRow("spindle") << "btnSpindle"
                           << "frmSpindleSetup";
  QTest::newRow("override") << "btnOverride"
                            << "frmOverride";
}

// Each panel covers the command area, modal; while it is open the status
// poll goes on and the read-out follows the reports.
void TestManualPanels::panelsOpenBesideTheReadout() {
  QFETCH(QString, button);
  QFETCH(QString, panel);
  TPanelFixture fixture;
  TfrmMain* main = fixture.Main;
  MakeIdle(fixture);
  // Started by hand so the status poll runs while the panel is open; the callback below waits for
  // its '?' on the port, and the timer is stopped again at the end.
  main->GCodeSender->StatusTimer.start();

  QString opened;
  QRect placed;
  bool modal = false;
  bool polled = false;
  QString spindleSpeed;
  // Runs inside the panel's exec, so the click below returns only after btnClose has closed the
  // panel.
  AnswerNextModal([&](QWidget* window) {
    opened = window->objectName();
    placed = window->geometry();
    // Counts as modal only if the window has both the modal flag and no frame; either one alone
    // fails the row.
    modal = window->isModal() && (window->windowFlags() & Qt::FramelessWindowHint);
    // Waits up to 5000 ms for a '?' on the port, which the timer can only write if the event loop
    // keeps running under the modal panel.
    polled = QTest::qWaitFor([&] { return fixture.Port->Written.contains('?'); }, 5000);
    // The FS field carries a spindle speed of 750, which the read-out's label must show even with
    // the panel covering the command area.
    fixture.Receive({QStringLiteral("<Idle|MPos:0,0,0|FS:0,750|Ov:100,100,100|A:S>")});
    spindleSpeed = main->lblSpindleSpeed->text();
    KeepPicture(window, panel);
    window->findChild<TPictureButton*>(QStringLiteral("btnClose"))->click();
  });
  main->findChild<TPictureButton*>(button)->click();
  QCOMPARE(opened, panel);
  // Left edge 681 plus width 599 ends at 1280; top 0 and height 800.
  QCOMPARE(placed, QRect(681, 0, 599, 800));
  QVERIFY(modal);
  QVERIFY(polled);
  QCOMPARE(spindleSpeed, QStringLiteral("750"));
  // Found again by the row's panel name; btnClose must have hidden it, not only ended exec.
  QVERIFY(!main->findChild<QWidget*>(panel)->isVisible());
  main->GCodeSender->StatusTimer.stop();
}

void TestManualPanels::headingsFollowTheReports() {
  TPanelFixture fixture;
  MakeIdle(fixture);
  TfrmOverride* panel = fixture.Main->frmOverride;
  // The panel stays hidden, yet the headings checked below must still change with the report.
  QVERIFY(!panel->isVisible());
  // Ov:120,50,80 gives, in order, the feed, rapid and spindle headings checked below.
  fixture.Receive({QStringLiteral("<Run|MPos:0,0,0|FS:100,500|Ov:120,50,80>")});
  QCOMPARE(panel->lblFeedOver->text(), QStringLiteral("Feed override 120%"));
  QCOMPARE(panel->lblRapidOver->text(), QStringLiteral("Rapid override 50%"));
  QCOMPARE(panel->lblSpindleOver->text(), QStringLiteral("Spindle override 80%"));
}

// Runs the same sequence twice, for the jog panel and then for the override panel. The first run
// sits in a block so its fixture is destroyed before the second is built.
void TestManualPanels::lostConnectionEndsHolds() {
  {
    TPanelFixture fixture;
    MakeIdle(fixture);
    TfrmJogWindow* jog = fixture.Main->frmJogWindow;
    jog->show();
    // Pressing the arrow starts a held jog: Holding turns true and tmrJog runs while the button
    // stays down.
    QTest::mousePress(jog->btnJogXB, Qt::LeftButton);
    QVERIFY(jog->Holding() && jog->tmrJog.IsActive());
    // The loss comes before any release, so only the port loss can end the hold, stop tmrJog and
    // clear JogAxisText.
    fixture.Port->Lose(QStringLiteral("device unplugged"));
    QVERIFY(!jog->Holding() && !jog->tmrJog.IsActive());
    QCOMPARE(jog->JogAxisText, QString());
    QTest::mouseRelease(jog->btnJogXB, Qt::LeftButton);
  }
  TPanelFixture fixture;
  MakeIdle(fixture);
  TfrmOverride* override = fixture.Main->frmOverride;
  override->show();
  // Holding btnFeed10i sets Holding and starts tmrBtn, as the jog arrow did with tmrJog.
  QTest::mousePress(override->btnFeed10i, Qt::LeftButton);
  QVERIFY(override->Holding() && override->tmrBtn.IsActive());
  // As with the jog, the loss alone must end the hold before the release that follows.
  fixture.Port->Lose(QStringLiteral("device unplugged"));
  QVERIFY(!override->Holding() && !override->tmrBtn.IsActive());
  QTest::mouseRelease(override->btnFeed10i, Qt::LeftButton);
}

QTEST_MAIN(TestManualPanels)
#include "tst_manualpanels.moc"

// The jog panel of the whole panel against the controller simulator: with the
// controller left in inches by an earlier program, X plus is held for a
// second at step 0.1; the machine moves by exactly the increments it
// received, in millimetres, and stops on the release.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "cnc.h"
#include "frmjogwindow.h"
#include "gcodesender.h"
#include "panelfixture.h"
#include "panelwindows.h"
#include "picturebutton.h"
#include "simpanel.h"

namespace {

constexpr int Timeout = 30000;

QStringList JogLines(const TGrblSim& model) {
  QStringList lines;
  for (const QString& line : model.LinesReceived())
    if (line.startsWith(QStringLiteral("$J="))) lines << line;
  return lines;
}

}  // namespace

class TestJogSim : public QObject {
  Q_OBJECT

 private slots:
  void holdXPlusForASecond();
};

void TestJogSim::holdXPlusForASecond() {
  TSimPanel panel;
  QString error;
  QVERIFY2(panel.Start(&error), qPrintable(error));
  TfrmMain* main = panel.Open();
  QVERIFY(!main->Terminated);
  TSimPty& sim = panel.Sim;
  TCNC& cnc = *main->CNC;
  QTRY_VERIFY_WITH_TIMEOUT(cnc.State == "Idle" && cnc.SettingsPhase == 2, Timeout);
  QTRY_VERIFY_WITH_TIMEOUT(!cnc.Version.isEmpty() && cnc.PendingCommands.empty(), Timeout);

  // A program ended in inches.
  main->GCodeSender->SendUserCommand(QStringLiteral("G20"));
  QTRY_VERIFY_WITH_TIMEOUT(cnc.PendingCommands.empty(), Timeout);
  const double startX = sim.Model().MachinePos()[0];
  sim.Model().ClearLinesReceived();
  // At the stock 10 mm/s² a 0.1 mm increment takes 2·√(0.1/10) = 0.2 s from
  // rest to rest, as long as the 200 ms between increments: the machine
  // would never stand still while the button is held. At 1000 mm/s² it
  // takes about 0.1/4.167 + 4.167/1000 = 0.028 s.
  QVERIFY(sim.Model().SetSetting(120, 1000));

  TfrmJogWindow* jog = main->frmJogWindow;
  QStringList sentAtRelease;
  double xAtRelease = 0;
  AnswerNextModal([&](QWidget* modal) {
    QCOMPARE(modal, jog);
    QTest::mouseClick(jog->btnJogValue, Qt::LeftButton);  // step 0.1
    QCOMPARE(jog->lblJogFeed->text(), QStringLiteral("Feed: 250.0 mm/min (50%)"));
    QTest::mousePress(jog->btnJogXF, Qt::LeftButton);
    QTest::qWait(1000);  // held for a second
    // Release once every increment sent has been answered and carried out,
    // so that the release does not cut one short.
    QVERIFY(QTest::qWaitFor(
        [&] {
          const int sent = int(JogLines(sim.Model()).size());
          return sent >= 5 && cnc.PendingCommands.empty() && sim.Model().StateText() == "Idle" &&
                 qAbs(sim.Model().MachinePos()[0] - startX - 0.1 * sent) < 1e-6;
        },
        Timeout));
    QTest::mouseRelease(jog->btnJogXF, Qt::LeftButton);
    sentAtRelease = JogLines(sim.Model());
    xAtRelease = sim.Model().MachinePos()[0];
    // A while later nothing more has come and nothing has moved.
    QTest::qWait(800);
    jog->btnClose->click();
  });
  main->btnJog->click();

  QVERIFY(sentAtRelease.size() >= 5);
  QCOMPARE(sentAtRelease, QStringList(sentAtRelease.size(), "$J=G91 G21 X0.10 F250.000"));
  QCOMPARE(JogLines(sim.Model()), sentAtRelease);
  const double moved = sim.Model().MachinePos()[0] - startX;
  QVERIFY2(qAbs(moved - 0.1 * sentAtRelease.size()) < 1e-6, qPrintable(QString::number(moved)));
  QCOMPARE(sim.Model().MachinePos()[0], xAtRelease);
  QCOMPARE(sim.Model().StateText(), QStringLiteral("Idle"));
  QVERIFY(main->GCodeSender->Log.Lines().contains(QStringLiteral("x85")));
  QTRY_COMPARE_WITH_TIMEOUT(cnc.MachinePos.X, sim.Model().MachinePos()[0], Timeout);

  main->GCodeSender->StatusTimer.stop();
  main->Button1Click();
}

QTEST_MAIN(TestJogSim)
#include "tst_jog_sim.moc"

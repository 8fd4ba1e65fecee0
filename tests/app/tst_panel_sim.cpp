// The whole panel as started (velmora.ini, real serial port, data files,
// default program) against the controller simulator over a pseudo-terminal,
// as the stock firmware: the example program, written as CAM output has it
// ("%" first and last, an M6 on a tool line), runs to its end through its
// tool changes, each confirmed on the prompt, and the read-out shows the
// result.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "cnc.h"
#include "frmholddialog.h"
#include "frmtoolchange.h"
#include "gcodesender.h"
#include "panelpictures.h"
#include "panelwindows.h"
#include "readoutformat.h"
#include "readoutlabel.h"
#include "simpanel.h"

namespace {

constexpr int Timeout = 60000;

// Touches Continue on every tool-change prompt (and counts any hold notice,
// which must not come: the prompt's own hold is resumed by its answer);
// any other modal window is a failure and is closed.
class TOperator : public QObject {
 public:
  explicit TOperator(TfrmMain* main) : Main(main) {
    QObject::connect(&Poll, &QTimer::timeout, this, [this] { Look(); });
    Poll.start(20);
  }

  QStringList Prompts;  // caption of every tool-change prompt answered
  int HoldNotices = 0;
  QStringList Unexpected;

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (modal == Main->frmToolChange) {
      Prompts << Main->frmToolChange->lblCaption->text();
      Main->frmToolChange->btnContinue->click();
    } else if (modal == Main->frmHoldDialog) {
      ++HoldNotices;
      Main->frmHoldDialog->btnContinue->click();
    } else {
      Unexpected << modal->windowTitle();
      modal->close();
    }
  }

  TfrmMain* Main;
  QTimer Poll;
};

}  // namespace

class TestPanelSim : public QObject {
  Q_OBJECT

 private slots:
  void exampleProgramRunsThroughToolChanges();
  void reconnectsToAControllerThatComesBack();
};

void TestPanelSim::exampleProgramRunsThroughToolChanges() {
  TSimOptions options;
  options.TimeFactor = 100;
  TSimPanel panel(options);
  // Every target of the program and of its tool offsets is a whole step,
  // so the firmware's programmed position and its reported one agree.
  for (int axis = 0; axis < 3; ++axis) panel.Sim.Model().SetSetting(100 + axis, 1000);
  QString error;
  QVERIFY2(panel.Start(&error), qPrintable(error));
  // The example program is the default program.
  {
    QFile example("example.gcode");
    QVERIFY(example.open(QIODevice::ReadOnly));
    QByteArray program = example.readAll();
    QVERIFY(program.contains("\nT2\r\n") || program.contains("\nT2\n"));
    program.replace("\nT2", "\nT2 M6");
    QFile copy(panel.Folder.filePath("example.gcode"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write("%\r\n" + program + "%\r\n");
  }
  TfrmMain* main = panel.Open();
  QVERIFY(!main->Terminated);
  TSimPty& sim = panel.Sim;
  TGCodeSender& sender = *main->GCodeSender;
  const qsizetype lineCount = sender.LineCount();
  QVERIFY(lineCount > 50);

  QTRY_VERIFY_WITH_TIMEOUT(main->CNC->State == "Idle", Timeout);
  QTRY_VERIFY_WITH_TIMEOUT(!main->CNC->Version.isEmpty(), Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(main->lblStatusSmall->text(), QStringLiteral("Idle (0)"), Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(main->lblGRBLVersion->text(),
                            QStringLiteral(" GRBL VER: 1.1h.20190830 on %1").arg(sim.SlavePath()),
                            Timeout);

  TOperator operatorAtPanel(main);
  main->btnRunGCode->click();
  QTRY_VERIFY_WITH_TIMEOUT(sender.Messages.All().contains("GSENDER: GCODE FINISHED"), Timeout);
  // The machine finishes the moves it was given, then stands idle.
  QTRY_VERIFY_WITH_TIMEOUT(main->CNC->State == "Idle" && main->CNC->PendingCommands.empty(),
                           Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(main->lblStatusSmall->text(), QStringLiteral("Idle (0)"), Timeout);

  QCOMPARE(operatorAtPanel.Unexpected, QStringList());
  QCOMPARE(operatorAtPanel.HoldNotices, 0);
  QCOMPARE(operatorAtPanel.Prompts,
           QStringList({"Please change instrument to T1 \n\rFacing tool CNMG 80 deg",
                        "Please change instrument to T2 \n\rOutside roughing DCMT 55 deg",
                        "Please change instrument to T3 \n\rOutside finishing VCMT 35 deg"}));
  QCOMPARE(sender.Messages.All().count("GSENDER: TOOLCHANGE COMPLETE"), 3);

  // The read-out after the run, refreshed by the next status reports: every
  // line handed over and, the machine standing, every line executed.
  const QString lastLines =
      QStringLiteral("Line %1 of %1 GCode sent (100.0%), %1 executed").arg(lineCount);
  QTRY_COMPARE_WITH_TIMEOUT(main->lblGCodeInfo->text(), lastLines, Timeout);
  QCOMPARE(main->lblCurrentTool->text(), QStringLiteral("T3: Outside finishing VCMT 35 deg"));
  QCOMPARE(main->lblCurrentGRBLGCode->text(), QString());
  QCOMPARE(sender.Status, gcsFinish);
  QTRY_COMPARE_WITH_TIMEOUT(main->lblGSenderStatus->text(), SenderStatusName(gcsFinish), Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(main->lblSpindleSpeed->text(), QStringLiteral("  0"), Timeout);
  QVERIFY(!main->btnSpindle->Pressed());
  // The program ends at X0 Z0 of the last tool's coordinates (within the
  // 0.004 mm step of the axes).
  QTRY_VERIFY_WITH_TIMEOUT(
      std::abs(main->CNC->WorkPos.X) < 0.005 && std::abs(main->CNC->WorkPos.Z) < 0.005, Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(main->lblXpos->text(), FormatPosition(main->CNC->WorkPos.X), Timeout);
  QCOMPARE(main->lblZPos->text(), FormatPosition(main->CNC->WorkPos.Z));
  QCOMPARE(main->lblMPosZ->text(),
           QStringLiteral("MPos Z: ") + FormatPosition(main->CNC->MachinePos.Z));
  QVERIFY(main->lblWorkingTime->text().startsWith(QStringLiteral("00:")));
  QVERIFY(main->lblXLimit->isHidden() && main->lblDoor->isHidden());
  QVERIFY(main->StatusPicture.size() == QSize(651, 419));
  QCOMPARE(sim.Model().OverflowCount(), 0);

  // The machine itself, worked out by hand from the shipped tool table
  // (TBS 0; T1 X 1.25 Z -2.4; T2 X 0.8 Z -12.5; T3 X -0.35 Z -8.15): T1 is
  // asked for at work X0 Z0 with no offset, T2 at X0 Z0 with T1's, T3 at X0
  // Z-0.5 with T2's; the last offset is the negative of T3's, and the
  // program ends at work X0 Z0.
  const QStringList received = sim.Model().LinesReceived();
  QCOMPARE(received.filter(QStringLiteral("T")), QStringList({"T1", "T2", "T3"}));
  QVERIFY(received.filter(QStringLiteral("%")).isEmpty());
  QCOMPARE(received.filter(QStringLiteral("G92")),
           QStringList({"G92 X1.250 Y0.000 Z-2.400", "G92 X-0.450 Y0.000 Z-10.100",
                        "G92 X-1.150 Y0.000 Z3.850"}));
  const std::array<double, 3> offset = sim.Model().WorkOffset();
  const std::array<double, 3> position = sim.Model().MachinePos();
  QVERIFY(std::abs(offset[0] - 0.35) < 0.001 && std::abs(offset[1]) < 0.001 &&
          std::abs(offset[2] - 8.15) < 0.001);
  QVERIFY(std::abs(position[0] - 0.35) < 0.001 && std::abs(position[1]) < 0.001 &&
          std::abs(position[2] - 8.15) < 0.001);

  main->GCodeSender->StatusTimer.stop();
  main->Button1Click();  // keeps the settings, as the panel does when closed
}

// The controller is killed during a run (its pseudo-terminal closes as an
// unplugged board's port would) and a new one starts on the same link path:
// the panel says the connection is lost and why, opens the port again by
// itself without a box, greets the new controller, reads its settings and
// version, shows its state, and does not carry the old run on.
void TestPanelSim::reconnectsToAControllerThatComesBack() {
  QTemporaryDir folder;
  const QString link = folder.filePath("sim.tty");
  TSimOptions options;
  options.TimeFactor = 2;
  options.LinkPath = link;
  auto sim = std::make_unique<TSimPty>(options);
  QString error;
  QVERIFY2(sim->Start(&error), qPrintable(error));
  {
    QFile ini(folder.filePath("velmora.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[ComPort]\r\nPort=%1\r\n").arg(link).toLatin1());
    QFile program(folder.filePath("moves.gcode"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("G1 X-1 Z-1 F600\n");
    for (int i = 0; i < 200; ++i) program.write(i % 2 ? "G1 X-1 Z-1\n" : "G1 X-2 Z-2\n");
  }
  TPanelWindows windows(folder.path());
  TfrmMain* main = windows.frmMain.get();
  QVERIFY(!main->Terminated);
  TGCodeSender& sender = *main->GCodeSender;
  main->LoadGCodeFile(folder.filePath("moves.gcode"));
  main->show();
  QTRY_VERIFY_WITH_TIMEOUT(main->CNC->State == "Idle" && !main->CNC->Version.isEmpty(), Timeout);
  TOperator operatorAtPanel(main);

  main->btnRunGCode->click();
  QTRY_VERIFY_WITH_TIMEOUT(sim->Model().LineCount() > 10, Timeout);
  sim.reset();  // killed: its side of the line is gone
  // The bar shortens a long port name in its middle.
  const QString bar = QStringLiteral("CONNECTION LOST on ");
  QTRY_VERIFY_WITH_TIMEOUT(main->lblGRBLVersion->text().startsWith(bar), Timeout);
  QVERIFY2(main->lblGRBLVersion->text().endsWith(QStringLiteral(", retrying ...")),
           qPrintable(main->lblGRBLVersion->text()));
  QVERIFY(!main->lblGRBLVersion->styleSheet().isEmpty());  // red
  QCOMPARE(sender.Status, gcsStop);
  QVERIFY(main->StatusPicture == NoControllerPicture());
  const QString messages = sender.Messages.All().join(u'\n');
  QVERIFY2(messages.contains(QStringLiteral("%1: device removed").arg(link)), qPrintable(messages));
  // The first line the controller may not have run: "AT LINE n", or the
  // first of "LINE(S) a ... WERE SENT".
  const QString stoppedAt =
      QRegularExpression(QStringLiteral("LINES? (\\d+)")).match(sender.LastMessage()).captured(1);
  QVERIFY2(!stoppedAt.isEmpty(), qPrintable(sender.LastMessage()));
  QVERIFY2(
      sender.LastMessage().startsWith("GSENDER: CONNECTION TO THE CONTROLLER LOST, RUN STOPPED"),
      qPrintable(sender.LastMessage()));

  // A new controller on the same path, with homing enabled: it starts in
  // Alarm.
  options.TimeFactor = 100;
  sim = std::make_unique<TSimPty>(options);
  sim->Model().SetSetting(22, 1);
  QVERIFY2(sim->Start(&error), qPrintable(error));
  QTRY_VERIFY_WITH_TIMEOUT(
      main->lblGRBLVersion->text().startsWith(QStringLiteral(" GRBL VER: 1.1h.20190830 on ")),
      Timeout);
  QVERIFY(main->lblGRBLVersion->styleSheet().isEmpty());
  QTRY_COMPARE_WITH_TIMEOUT(main->lblStatusSmall->text(), QStringLiteral("Alarm (3)"), Timeout);
  QVERIFY(main->StatusPicture == StatusPicture(3));
  QVERIFY(sender.Messages.All().contains(
      QStringLiteral("GSENDER: CONTROLLER BACK ON %1, THE RUN STOPPED AT LINE %2 IS NOT RESUMED; "
                     "CHECK THE MACHINE POSITION (HOMING) BEFORE THE NEXT RUN")
          .arg(link, stoppedAt)));
  QVERIFY(sim->Model().LinesReceived().contains("$$"));
  QVERIFY(sim->Model().LinesReceived().contains("$I"));

  // Continue, as a hold notice would answer, carries nothing on; neither do
  // the reports that follow.
  sender.CycleStart();
  int reports = 0;
  const auto showStatus = sender.OnStatusUpdate;
  sender.OnStatusUpdate = [&](const QString& report) {
    ++reports;
    showStatus(report);
  };
  QTRY_VERIFY_WITH_TIMEOUT(reports >= 5, Timeout);
  for (const QString& line : sim->Model().LinesReceived())
    QVERIFY2(!line.startsWith(u'G'), qPrintable(line));
  QVERIFY(sender.Status == gcsStop || sender.Status == gcsAlarm);
  QCOMPARE(operatorAtPanel.Unexpected, QStringList());

  main->GCodeSender->StatusTimer.stop();
  main->Button1Click();
}

QTEST_MAIN(TestPanelSim)
#include "tst_panel_sim.moc"

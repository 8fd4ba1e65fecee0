// The program screens against the controller simulator: the example program
// is picked with the file loader, two of its lines are played one at a
// time from the G-code view (their answers show in the Response column and
// the simulated machine stands where the two moves lead), then the whole
// program runs with the view open; the tool library shows the shipped
// tools. Keeps a picture of each screen.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <cmath>

#include "cnc.h"
#include "drawgrid.h"
#include "frmgcodeview.h"
#include "frmloadfile.h"
#include "frmtoolchange.h"
#include "frmtoollibrary.h"
#include "gcodesender.h"
#include "keeppicture.h"
#include "loadertouch.h"
#include "modalwatch.h"
#include "panelpictures.h"
#include "picturebutton.h"
#include "simpanel.h"

namespace {

constexpr int Timeout = 60000;

bool Near(double value, double expected) {
  return std::abs(value - expected) < 0.005;  // the axes' 0.004 mm step
}

}  // namespace

class TestProgramScreensSim : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterPanelFonts(); }
  void loadViewPlayAndRun();
};

void TestProgramScreensSim::loadViewPlayAndRun() {
  TSimOptions options;
  options.TimeFactor = 100;
  TSimPanel panel(options);
  QString error;
  QVERIFY2(panel.Start(&error), qPrintable(error));
  TSimPty& sim = panel.Sim;

  // A program folder as installed, with the programs in a folder of their
  // own; no default program.
  const QDir home(panel.Folder.path());
  QVERIFY(home.mkpath("programs/archive") && home.mkpath("toolpic"));
  for (const QString& name : QDir("toolpic").entryList(QDir::Files))
    QVERIFY(QFile::copy("toolpic/" + name, home.filePath("toolpic/" + name)));
  QVERIFY(QFile::copy("example.gcode", home.filePath("programs/example.gcode")));
  QVERIFY(QFile::copy("example.gcode", home.filePath("programs/shaft.T2.gcode")));
  {
    QFile ini(home.filePath("velmora.ini"));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write(
        QStringLiteral("[Main]\r\nCurrentFolder=%1\r\n").arg(home.filePath("programs")).toLatin1());
  }
  TfrmMain* main = panel.Open();
  QVERIFY(!main->Terminated);
  TGCodeSender& sender = *main->GCodeSender;
  QCOMPARE(sender.LineCount(), 0);
  QTRY_VERIFY_WITH_TIMEOUT(main->CNC->State == "Idle" && !main->CNC->Version.isEmpty(), Timeout);

  // Pick the example program by touch.
  TfrmLoadFile* loader = main->frmLoadFile;
  QStringList entries;
  {
    TModalWatch watch([&](QWidget* modal) {
      if (modal != loader) return;
      entries = loader->Entries();
      KeepPicture(loader, "frmLoadFile");
      QVERIFY(OpenEntry(loader, "example.gcode"));
    });
    main->btnLoadGCode->click();
    QCOMPARE(watch.Count(), 1);
  }
  QCOMPARE(entries, QStringList({"..", "archive", "example.gcode", "shaft.T2.gcode"}));
  QCOMPARE(sender.FileName, home.filePath("programs/example.gcode"));
  QCOMPARE(sender.LineCount(), 55);

  // Open the view and play lines 8 and 9, one touch each.
  main->btnGCodeEdit->click();
  TfrmGCodeView* view = main->frmGCodeView;
  QVERIFY(view->isVisible());
  TDrawGrid* grid = view->dgGCode;
  QCOMPARE(grid->OnCellText(1, 8), QStringLiteral("G0 X0 Z-0.5"));
  QCOMPARE(grid->OnCellText(1, 9), QStringLiteral("G1 X-20 F150"));
  grid->SetRow(8);
  view->btnPlayOne->click();
  QCOMPARE(grid->Row(), 9);
  QTRY_COMPARE_WITH_TIMEOUT(grid->OnCellText(2, 8), QStringLiteral("ok"), Timeout);
  QTRY_COMPARE_WITH_TIMEOUT(sender.Status, gcsIdle, Timeout);
  view->btnPlayOne->click();
  QCOMPARE(grid->Row(), 10);
  QTRY_COMPARE_WITH_TIMEOUT(grid->OnCellText(2, 9), QStringLiteral("ok"), Timeout);
  QCOMPARE(grid->OnCellText(2, 7), QString());
  QCOMPARE(grid->OnCellText(2, 10), QString());
  // The controller took exactly these two lines, cleaned, and the machine
  // went to Z -0.5, then X -20 (from X 0).
  QCOMPARE(sim.Model().LinesReceived().filter(QRegularExpression("^G[01]")),
           QStringList({"G0X0Z-0.5", "G1X-20F150"}));
  QTRY_VERIFY_WITH_TIMEOUT(sim.Model().StateText() == "Idle", Timeout);
  const std::array<double, 3> work = sim.Model().WorkPos();
  QVERIFY2(Near(work[0], -20) && Near(work[2], -0.5),
           qPrintable(QStringLiteral("X %1 Z %2").arg(work[0]).arg(work[2])));

  // The whole program with the view open, each tool change confirmed.
  QTRY_VERIFY_WITH_TIMEOUT(main->CNC->State == "Idle", Timeout);
  {
    TModalWatch toolChanges([&](QWidget* modal) {
      if (modal == main->frmToolChange) main->frmToolChange->btnContinue->click();
    });
    main->btnRunGCode->click();
    QTRY_VERIFY2_WITH_TIMEOUT(sender.Messages.All().contains("GSENDER: GCODE FINISHED"),
                              qPrintable((sender.Messages.All() + toolChanges.Texts).join(" | ")),
                              Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(main->CNC->State == "Idle" && main->CNC->PendingCommands.empty(),
                             Timeout);
    QCOMPARE(toolChanges.Count(), 3);
  }
  for (qsizetype row = 0; row < sender.LineCount(); ++row) {
    const bool sent = !TGCodeSender::StripGCodeLine(sender.Lines[size_t(row)]).isEmpty();
    QCOMPARE(grid->OnCellText(2, row), sent ? QStringLiteral("ok") : QString());
  }
  view->hide();
  main->btnGCodeEdit->click();
  QCOMPARE(grid->Row(), 54);  // after a finished run: the last line
  KeepPicture(view, "frmGCodeView");

  // The tool library with the shipped tools, T2 selected.
  {
    TModalWatch watch([&](QWidget* modal) {
      if (modal != main->frmToolLibrary) return;
      main->frmToolLibrary->dgTools->SetRow(2);
      KeepPicture(main->frmToolLibrary, "frmToolLibrary");
      main->frmToolLibrary->btnClose->click();
    });
    main->btnToolLibrary->click();
    QCOMPARE(watch.Count(), 1);
  }
  QCOMPARE(sim.Model().OverflowCount(), 0);
  main->GCodeSender->StatusTimer.stop();
  main->Button1Click();
}

QTEST_MAIN(TestProgramScreensSim)
#include "tst_programscreens_sim.moc"

// The program screens as the main screen opens them, on a fake port: what
// the show step hands them, the loader's filter, caption and folder (kept in
// velmora.ini), the tool offered by a loaded file's name, the G-code view
// opened without blocking and following a new program, and the tool library
// placed beside the read-out.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "cnc.h"
#include "drawgrid.h"
#include "frmdialog.h"
#include "frmgcodeview.h"
#include "frmloadfile.h"
#include "frmtoollibrary.h"
#include "gcodesender.h"
#include "inifile.h"
#include "loadertouch.h"
#include "modalwatch.h"
#include "panelfixture.h"
#include "picturebutton.h"
#include "promptlabel.h"
#include "readoutlabel.h"

class TestProgramScreens : public QObject {
  Q_OBJECT

 private slots:
  void handedOverAtShow();
  void loadThroughTheLoader_data();
  void loadThroughTheLoader();
  void viewOpensWithoutBlocking();
  void loadRefusedDuringRunOffersNoTool();
  void longProgramLoadsInSteps();
  void toolLibraryBesideTheReadout();
};

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

void MakeIdle(TPanelFixture& panel) {
  panel.Greet();
  panel.Receive({QStringLiteral("<Idle|MPos:0,0,0|FS:0,0>")});
  panel.Main->CNC->PendingCommands.clear();
  panel.TakeWritten();
}

}  // namespace

void TestProgramScreens::handedOverAtShow() {
  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  QCOMPARE(main->frmLoadFile->size(), QSize(987, 762));
  QCOMPARE(main->frmGCodeView->size(), QSize(883, 736));
  // Handed over by the show step.
  QCOMPARE(main->frmGCodeView->GCodeSender, main->GCodeSender.get());
  QCOMPARE(main->frmToolLibrary->GCodeSender, main->GCodeSender.get());
  QCOMPARE(main->frmLoadFile->CurrentFolder, main->ProgramFolder);
  // The tool file is saved where it was read at start-up (the working
  // directory), so the next start reads what was saved.
  QCOMPARE(main->frmToolLibrary->ToolFileName,
           QDir::current().absoluteFilePath(QStringLiteral("grbl_tools.txt")));
}

void TestProgramScreens::loadThroughTheLoader_data() {
  QTest::addColumn<QString>("file");      // chosen in the folder "jobs"; empty: Cancel
  QTest::addColumn<bool>("acceptTool");   // the answer to the tool question
  QTest::addColumn<QString>("question");  // asked after the load, empty for none
  QTest::addColumn<QByteArray>("written");
  QTest::newRow("plain") << "plain.nc" << true << "" << QByteArray();
  // Reference tool (0, 0, 0) plus T2 (0.8, 0, -12.5) at work position 0.
  QTest::newRow("tool accepted") << "shaft.T2.nc" << true << "Apply toolchange to T2"
                                 << QByteArray("G92 X0.800 Y0.000 Z-12.500\n");
  QTest::newRow("tool refused") << "shaft.T2.nc" << false << "Apply toolchange to T2"
                                << QByteArray();
  QTest::newRow("cancel") << "" << false << "" << QByteArray();
}

void TestProgramScreens::loadThroughTheLoader() {
  QFETCH(QString, file);
  QFETCH(bool, acceptTool);
  QFETCH(QString, question);
  QFETCH(QByteArray, written);
  QTemporaryDir programs;
  QVERIFY(QDir(programs.path()).mkdir(QStringLiteral("jobs")));
  const QString jobs = QDir(programs.path()).filePath(QStringLiteral("jobs"));
  for (const char* name : {"plain.nc", "shaft.T2.nc", "other.gcode"})
    WriteFile(QDir(jobs).filePath(name), "G0 X1\nG0 X2\n");
  TPanelFixture panel(QStringLiteral("[Main]\r\nGCodeExtensions=.nc\r\nCurrentFolder=%1\r\n")
                          .arg(programs.path())
                          .toUtf8());
  TfrmMain* main = panel.Main;
  MakeIdle(panel);

  TfrmLoadFile* loader = main->frmLoadFile;
  QString caption, asked;
  QStringList entries;
  {
    TModalWatch watch([&](QWidget* modal) {
      if (modal == loader) {
        caption = loader->lblCaption->text();
        QVERIFY(OpenEntry(loader, QStringLiteral("jobs")));
        entries = loader->Entries();
        if (file.isEmpty())
          loader->btnCancel->click();
        else
          QVERIFY(OpenEntry(loader, file));
      } else if (modal == main->frmDialog) {
        asked = modal->windowTitle();
        main->frmDialog->done(acceptTool ? QDialog::Accepted : QDialog::Rejected);
      }
    });
    main->btnLoadGCode->click();
  }
  QCOMPARE(caption, QStringLiteral("Load GCode (.nc)"));
  QCOMPARE(entries, QStringList({"..", "plain.nc", "shaft.T2.nc"}));
  QCOMPARE(asked, question);
  QCOMPARE(panel.TakeWritten(), written);
  if (file.isEmpty()) {
    QCOMPARE(main->GCodeSender->LineCount(), 0);
  } else {
    QCOMPARE(main->GCodeSender->FileName, QDir(jobs).filePath(file));
    QCOMPARE(main->GCodeSender->LineCount(), 2);
  }
  // The folder browsed to is kept, also after Cancel.
  main->Button1Click();
  QCOMPARE(TIniFile(panel.IniPath()).ReadString("Main", "CurrentFolder", {}), jobs);
}

void TestProgramScreens::viewOpensWithoutBlocking() {
  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  TfrmGCodeView* view = main->frmGCodeView;
  QCOMPARE(main->GCodeSender->LineCount(), 0);
  main->btnGCodeEdit->click();
  QVERIFY(!view->isVisible());

  WriteFile(panel.Folder.filePath("first.gcode"), "G0 X1\nG0 X2\nG0 X3\n");
  WriteFile(panel.Folder.filePath("second.gcode"), "G0 Z1\nG0 Z2\n");
  main->LoadGCodeFile(panel.Folder.filePath("first.gcode"));
  main->btnGCodeEdit->click();
  QVERIFY(view->isVisible());
  QVERIFY(!view->isModal());
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  QCOMPARE(view->lblCaption->text(), QStringLiteral("first.gcode"));
  QCOMPARE(view->dgGCode->RowCount(), 3);
  view->dgGCode->SetRow(2);

  // A new program shows at once in the open view.
  main->LoadGCodeFile(panel.Folder.filePath("second.gcode"));
  QCOMPARE(view->lblCaption->text(), QStringLiteral("second.gcode"));
  QCOMPARE(view->dgGCode->RowCount(), 2);
  QCOMPARE(view->dgGCode->Row(), 0);
  QCOMPARE(view->dgGCode->OnCellText(1, 1), QStringLiteral("G0 Z2"));
  view->btnClose->click();
  QVERIFY(!view->isVisible());
}

void TestProgramScreens::loadRefusedDuringRunOffersNoTool() {
  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  MakeIdle(panel);
  // The running program's own name offers a tool: a refused load must not
  // ask again by that name.
  WriteFile(panel.Folder.filePath("shaft.T2.gcode"),
            QByteArray("G1 X1.000 Z-2.000 F100\n").repeated(20));
  WriteFile(panel.Folder.filePath("next.gcode"), "G0 X1\n");
  QVERIFY(main->GCodeSender->LoadProgram(panel.Folder.filePath("shaft.T2.gcode")));
  main->btnGCodeEdit->click();
  main->btnRunGCode->click();
  panel.TakeWritten();
  TModalWatch watch([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
  main->LoadGCodeFile(panel.Folder.filePath("next.gcode"));
  QCOMPARE(main->GCodeSender->LastMessage(),
           QStringLiteral("GSENDER: STOP THE RUNNING PROGRAM BEFORE LOADING ANOTHER"));
  // No tool question, no offset between the running program's lines.
  QCOMPARE(watch.Texts, QStringList());
  QCOMPARE(panel.TakeWritten(), QByteArray());
  QCOMPARE(main->frmGCodeView->lblCaption->text(), QStringLiteral("shaft.T2.gcode"));
  QCOMPARE(main->frmGCodeView->dgGCode->RowCount(), 20);
}

// A long program loads in steps: the screen goes on, the progress shows
// below the read-out, the program shown stays (and Run does not start the
// one being loaded) until the new one is complete; then the view follows.
void TestProgramScreens::longProgramLoadsInSteps() {
  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  MakeIdle(panel);
  WriteFile(panel.Folder.filePath("short.gcode"), "G0 X1\nG0 X2\n");
  QByteArray longer;
  for (int i = 0; i < 50000; ++i) longer += "G1 X" + QByteArray::number(i % 40) + " Z-2.5 F120\n";
  WriteFile(panel.Folder.filePath("long.gcode"), longer);
  main->LoadGCodeFile(panel.Folder.filePath("short.gcode"));
  main->btnGCodeEdit->click();
  TfrmGCodeView* view = main->frmGCodeView;
  QCOMPARE(view->dgGCode->RowCount(), 2);

  main->GCodeSender->LoadStepMs = 0;
  main->GCodeSender->LoadAtOnceBytes = 0;
  main->LoadGCodeFile(panel.Folder.filePath("long.gcode"));
  QVERIFY(main->GCodeSender->LoadingProgram());
  QVERIFY2(main->lblGCodeInfo->text().startsWith(QStringLiteral("Loading long.gcode (")),
           qPrintable(main->lblGCodeInfo->text()));
  QCOMPARE(view->dgGCode->RowCount(), 2);
  main->btnRunGCode->click();
  QCOMPARE(main->GCodeSender->LastMessage(),
           QStringLiteral("GSENDER: long.gcode IS STILL LOADING, RUN NOT STARTED"));
  QCOMPARE(panel.TakeWritten(), QByteArray());

  QTRY_VERIFY_WITH_TIMEOUT(!main->GCodeSender->LoadingProgram(), 120000);
  QCOMPARE(view->lblCaption->text(), QStringLiteral("long.gcode"));
  QCOMPARE(view->dgGCode->RowCount(), 50000);
  QCOMPARE(main->lblGCodeInfo->text(), QStringLiteral("Line 0 of 50000 GCode sent (0.0%)"));
}

void TestProgramScreens::toolLibraryBesideTheReadout() {
  TPanelFixture panel;
  TfrmMain* main = panel.Main;
  QRect placed;
  bool frameless = false;
  {
    TModalWatch watch([&](QWidget* modal) {
      if (modal != main->frmToolLibrary) return;
      placed = modal->geometry();
      frameless = modal->windowFlags().testFlag(Qt::FramelessWindowHint);
      QCOMPARE(main->frmToolLibrary->dgTools->RowCount(), 6);
      main->frmToolLibrary->btnClose->click();
    });
    main->btnToolLibrary->click();
    QCOMPARE(watch.Texts, QStringList({"CNC tool library"}));
  }
  QCOMPARE(placed, QRect(681, 0, 599, 800));
  QVERIFY(frameless);
}

QTEST_MAIN(TestProgramScreens)
#include "tst_programscreens.moc"

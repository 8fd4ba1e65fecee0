// The G-code view's two buttons for the toolpath view and runs from the
// selected line, on a sender with a memory port.
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include "frmimageprovider.h"
#include "frmrunfromline.h"
#include "frmtoolpathview.h"
#include "keeppicture.h"
#include "programrig.h"
#include "programscreenparts.h"
#include "promptlabel.h"
#include "tahomafont.h"
#include "toolpathcanvas.h"

namespace {

// Facing in two passes; the second, line 5, starts at X0 Z-1.
const QByteArray Facing =
    "G21 G18 G90\nG0 X0 Z-0.5\nG1 X-20 F150\nG0 Z0\nG0 X0 Z-1\nG1 X-20\nG0 Z0\n";

struct TToolpathRig : TProgramRig {
  TfrmToolpathView Toolpath;
  TfrmRunFromLine Question;
  TToolpathRig() {
    View.frmToolpathView = &Toolpath;
    View.frmRunFromLine = &Question;
    Question.frmNumInput = &Numbers;
  }
};

}  // namespace

class TestGCodeViewToolpath : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterTahomaFonts(); }

  // The two buttons follow Play in the row; the buttons before them and
  // Close stay where they were.
  void buttonsJoinTheRow() {
    TfrmImageProvider pictures;
    TToolpathRig rig;
    rig.Show(Facing);
    const QList<TPictureButton*> row{
        rig.View.btnEdit,    rig.View.btnInsertLine, rig.View.btnDeleteLine, rig.View.btnSave,
        rig.View.btnPlayOne, rig.View.btnToolpath,   rig.View.btnRunFromHere};
    for (qsizetype i = 0; i < row.size(); ++i)
      QCOMPARE(row[i]->geometry(),
               QRect(int(i) * (SmallButtonSide + 8), 0, SmallButtonSide, SmallButtonSide));
    QCOMPARE(rig.View.btnClose->geometry().right(), rig.View.spnButtons->width() - 1);
    KeepPicture(&rig.View, QStringLiteral("gcodeview-toolpath-buttons"));
  }

  // The view opens without blocking; a touch on the second facing pass
  // selects its line in the grid.
  void toolpathTouchSelectsTheLine() {
    TToolpathRig rig;
    rig.Show(Facing);
    rig.View.dgGCode->SetRow(0);
    rig.View.btnToolpath->click();
    QVERIFY(rig.Toolpath.isVisible());
    QVERIFY(!rig.Toolpath.isModal());
    rig.Toolpath.pbToolpath->FinishWork();
    const auto at = rig.Toolpath.pbToolpath->Tracer().ToPixel({-1, -10});
    QTest::mouseClick(rig.Toolpath.pbToolpath, Qt::LeftButton, {}, QPoint(int(at.X), int(at.Y)));
    QCOMPARE(rig.View.dgGCode->Row(), 5);
  }

  // Confirmed, the commands go out before line 5; the lines before it never.
  void runFromHereAsksThenRuns() {
    TToolpathRig rig;
    rig.Show(Facing);
    rig.View.dgGCode->SetRow(5);
    QString caption, shown;
    TModalWatch watch([&](QWidget* modal) {
      caption = rig.Question.lblCaption->text();
      shown = rig.Question.memCommands->toPlainText();
      static_cast<QDialog*>(modal)->accept();
    });
    rig.View.btnRunFromHere->click();
    QCOMPARE(watch.Texts, QStringList({"Run from here"}));
    QCOMPARE(caption, QStringLiteral("Run from line 5?"));
    QVERIFY2(shown.contains(QStringLiteral("G0 Z-1.000\nG1 X0.000 F150")), qPrintable(shown));
    QCOMPARE(rig.Port.TakeLines().mid(0, 3), QStringList({"G21 G18 G54", "M5", "M9"}));
    QCOMPARE(rig.Sender.Status, gcsRun);
    QCOMPARE(rig.Sender.CurrentLine, 5);
  }

  void runFromHereRefused_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("why");
    QTest::newRow("running")
        << "running"
        << "A program is running, holds or waits for the controller's answers.";
    QTest::newRow("alarm") << "alarm"
                           << "The controller is Alarm; a program starts only when it is Idle.";
    QTest::newRow("cancelled") << "cancelled"
                               << "";
  }
  void runFromHereRefused() {
    QFETCH(QString, situation);
    QFETCH(QString, why);
    TToolpathRig rig;
    rig.Show(QByteArray("G1 X1.000 Z-2.000 F100\n").repeated(20));
    if (situation == "running") rig.Sender.RunProgram();
    if (situation == "alarm") rig.Report("Alarm");
    rig.Port.Written.clear();
    rig.View.dgGCode->SetRow(3);
    const TGCodeSenderStatus status = rig.Sender.Status;
    const qsizetype current = rig.Sender.CurrentLine;
    TModalWatch watch([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    rig.View.btnRunFromHere->click();
    QCOMPARE(watch.Texts, why.isEmpty()
                              ? QStringList({"Run from here"})
                              : QStringList({"The program was not started at line 3.\n" + why}));
    QCOMPARE(rig.Port.Written, QByteArray());
    QCOMPARE(rig.Sender.Status, status);
    QCOMPARE(rig.Sender.CurrentLine, current);
  }
};

QTEST_MAIN(TestGCodeViewToolpath)
#include "tst_gcodeviewtoolpath.moc"

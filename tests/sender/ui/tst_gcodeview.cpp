// The G-code view on a sender with a memory port: what it shows on show,
// editing, inserting, deleting, saving and playing lines, touch scrolling,
// answers drawn as they arrive, and the commands refused during a run.
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include "programrig.h"
#include "promptlabel.h"
#include "tahomafont.h"

class TestGCodeView : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterTahomaFonts(); }
  void showSelectsTheNextLine_data();
  void showSelectsTheNextLine();
  void insertAtRowZeroRenumbers();
  void deleteKeepsTheLastLine();
  void editSaveAndPlay();
  void editCancelledOrRefused();
  void playWalksThroughTheProgram();
  void touchScrolling_data();
  void touchScrolling();
  void answerRedrawsOnlyItsRow();
  void refusedDuringRun_data();
  void refusedDuringRun();
  void unwritableFileKeepsTheProgram();
};

namespace {

const QByteArray ThreeLines = "G0 X1\nG1 X2 F100\nG0 Z3\n";

}  // namespace

void TestGCodeView::showSelectsTheNextLine_data() {
  QTest::addColumn<int>("oks");  // answers before the view is shown, after a run
  QTest::addColumn<bool>("run");
  QTest::addColumn<int>("selected");
  QTest::newRow("just loaded") << 0 << false << 0;
  // The run hands every line over at once and finishes: the last line.
  QTest::newRow("finished run") << 3 << true << 2;
  QTest::newRow("finished, answers due") << 0 << true << 2;
}

void TestGCodeView::showSelectsTheNextLine() {
  QFETCH(int, oks);
  QFETCH(bool, run);
  QFETCH(int, selected);
  TProgramRig rig;
  rig.Load(ThreeLines);
  if (run) rig.Sender.RunProgram();
  rig.Ok(oks);
  rig.View.show();
  QCOMPARE(rig.View.dgGCode->RowCount(), 3);
  QCOMPARE(rig.View.dgGCode->Row(), selected);
  QCOMPARE(rig.View.lblCaption->text(), QStringLiteral("program.nc"));
  QCOMPARE(TProgramRig::Column(*rig.View.dgGCode, 0), QStringList({"0", "1", "2"}));
  QCOMPARE(TProgramRig::Column(*rig.View.dgGCode, 1),
           QStringList({"G0 X1", "G1 X2 F100", "G0 Z3"}));
  QCOMPARE(TProgramRig::Column(*rig.View.dgGCode, 2), rig.Responses());
}

void TestGCodeView::insertAtRowZeroRenumbers() {
  TProgramRig rig;
  rig.Show(ThreeLines);
  rig.View.dgGCode->SetRow(0);
  rig.View.btnInsertLine->click();
  QCOMPARE(rig.View.dgGCode->RowCount(), 4);
  QCOMPARE(rig.View.dgGCode->Row(), 0);
  QCOMPARE(TProgramRig::Column(*rig.View.dgGCode, 0), QStringList({"0", "1", "2", "3"}));
  QCOMPARE(TProgramRig::Column(*rig.View.dgGCode, 1),
           QStringList({"", "G0 X1", "G1 X2 F100", "G0 Z3"}));
  // The numbers are the tags the answers come back with.
  QCOMPARE(rig.Sender.FindLine("1"), 1);
}

void TestGCodeView::deleteKeepsTheLastLine() {
  TProgramRig rig;
  rig.Show("G0 X1\nG0 X2\n");
  rig.View.dgGCode->SetRow(1);
  rig.Sender.CurrentLine = 2;  // after a finished run
  rig.View.btnDeleteLine->click();
  QCOMPARE(rig.Texts(), QStringList({"G0 X1"}));
  QCOMPARE(rig.View.dgGCode->RowCount(), 1);
  QCOMPARE(rig.View.dgGCode->Row(), 0);
  // The next line to send stays within the program.
  QCOMPARE(rig.Sender.CurrentLine, 1);
  rig.View.btnDeleteLine->click();
  QCOMPARE(rig.Texts(), QStringList({"G0 X1"}));
  QCOMPARE(rig.View.dgGCode->RowCount(), 1);
}

void TestGCodeView::editSaveAndPlay() {
  TProgramRig rig;
  rig.Show(ThreeLines);
  rig.View.dgGCode->SetRow(2);
  rig.Input.setWindowTitle(QStringLiteral("Enter G-Code"));
  QString shown;
  {
    TModalWatch edit([&](QWidget* modal) {
      shown = rig.Input.edtValue->text();
      rig.Input.edtValue->setText(QStringLiteral("G0 X0 (home)"));
      static_cast<QDialog*>(modal)->accept();
    });
    rig.View.btnEdit->click();
    // The text dialog keeps the prompt of its previous use.
    QCOMPARE(edit.Texts, QStringList({"Enter G-Code"}));
  }
  QCOMPARE(shown, QStringLiteral("G0 Z3"));
  QCOMPARE(rig.View.dgGCode->OnCellText(1, 2), QStringLiteral("G0 X0 (home)"));
  QCOMPARE(rig.View.dgGCode->OnCellText(0, 2), QStringLiteral("2"));

  rig.View.btnSave->click();
  QFile file(rig.Sender.FileName);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("G0 X1\r\nG1 X2 F100\r\nG0 X0 (home)\r\n"));

  // Played on the last row: sent cleaned, the selection stays.
  rig.View.btnPlayOne->click();
  QCOMPARE(rig.Port.Written, QByteArray("G0X0\n"));
  QCOMPARE(rig.Sender.Status, gcsRun);
  QCOMPARE(rig.View.dgGCode->Row(), 2);
  rig.Ok();
  QCOMPARE(rig.Sender.Status, gcsIdle);
  QCOMPARE(rig.View.dgGCode->OnCellText(2, 2), QStringLiteral("ok"));
  QCOMPARE(rig.View.dgGCode->OnCellText(2, 1), QString());
}

void TestGCodeView::editCancelledOrRefused() {
  TProgramRig rig;
  rig.Show(ThreeLines);
  rig.View.dgGCode->SetRow(1);
  {
    TModalWatch cancel([&](QWidget* modal) {
      rig.Input.edtValue->setText(QStringLiteral("G0 X9"));
      static_cast<QDialog*>(modal)->reject();
    });
    rig.View.btnEdit->click();
  }
  // A character a program line cannot hold is reported, not turned into "?".
  const QStringList wide =
      TProgramRig::Enter(rig.View.btnEdit, rig.Input.edtValue, QStringLiteral("G0 X9 (Резец)"));
  QCOMPARE(wide.size(), 2);
  QVERIFY2(wide[1].contains(QStringLiteral("Line 1")), qPrintable(wide[1]));
  // So is a character the controller would take as a command of its own;
  // in a comment it may stand.
  const QStringList command =
      TProgramRig::Enter(rig.View.btnEdit, rig.Input.edtValue, QStringLiteral("G0 X9 ~"));
  QCOMPARE(command.size(), 2);
  QVERIFY2(command[1].contains(QStringLiteral("0x7E")), qPrintable(command[1]));
  QCOMPARE(rig.Texts(), QStringList({"G0 X1", "G1 X2 F100", "G0 Z3"}));
  TProgramRig::Enter(rig.View.btnEdit, rig.Input.edtValue, QStringLiteral("G0 X9 (Länge ~)"));
  QCOMPARE(rig.Texts(), QStringList({"G0 X1", "G0 X9 (Länge ~)", "G0 Z3"}));
}

void TestGCodeView::playWalksThroughTheProgram() {
  TProgramRig rig;
  rig.Show("G0 X1\n(comment)\nG0 X2\n");
  rig.View.dgGCode->SetRow(0);
  rig.View.btnPlayOne->click();
  QCOMPARE(rig.View.dgGCode->Row(), 1);
  QCOMPARE(rig.Port.Written, QByteArray("G0X1\n"));
  {
    // Its answer is still due: a second line must wait for it.
    TModalWatch boxes;
    rig.View.btnPlayOne->click();
    QCOMPARE(boxes.Count(), 1);
  }
  QCOMPARE(rig.Port.Written, QByteArray("G0X1\n"));
  rig.Ok();
  QCOMPARE(rig.View.dgGCode->OnCellText(2, 0), QStringLiteral("ok"));
  // The comment line sends nothing; the selection walks on.
  rig.View.btnPlayOne->click();
  QCOMPARE(rig.View.dgGCode->Row(), 2);
  QCOMPARE(rig.Port.Written, QByteArray("G0X1\n"));
}

void TestGCodeView::touchScrolling_data() {
  QTest::addColumn<QList<int>>("moves");  // pointer heights after a press at 300
  QTest::addColumn<int>("top");           // top row afterwards, from 50
  QTest::newRow("30 up: nothing") << QList<int>{270} << 50;
  QTest::newRow("80 up: one back") << QList<int>{220} << 49;
  QTest::newRow("80 up, 36 more: two back") << QList<int>{220, 184} << 48;
  QTest::newRow("35 down: nothing") << QList<int>{335} << 50;
  QTest::newRow("36 down: one on") << QList<int>{336} << 51;
  QTest::newRow("down and back") << QList<int>{340, 380, 330} << 51;
  QList<int> farUp;
  for (int y = 250; y > -2600; y -= 50) farUp << y;
  QTest::newRow("far up stops at the first row") << farUp << 0;
}

void TestGCodeView::touchScrolling() {
  QFETCH(QList<int>, moves);
  QFETCH(int, top);
  TProgramRig rig;
  rig.Show(QByteArray("G0 X1\n").repeated(100));
  rig.View.dgGCode->SetTopRow(50);
  Drag(*rig.View.dgGCode, QPoint(100, 300), moves);
  QCOMPARE(rig.View.dgGCode->TopRow(), top);
}

void TestGCodeView::answerRedrawsOnlyItsRow() {
  TProgramRig rig;
  rig.Show(QByteArray("G0 X1\n").repeated(1000));
  // Shown, active and drawn, so nothing else is due to be drawn.
  QVERIFY(QTest::qWaitForWindowActive(&rig.View));
  TDrawGrid& grid = *rig.View.dgGCode;
  QTRY_VERIFY(grid.RowsPainted > 0);
  QCoreApplication::processEvents();
  const qint64 before = grid.RowsPainted;
  rig.Sender.HandleOk(QStringLiteral("3"), QStringLiteral("ok"));
  QTRY_COMPARE(grid.RowsPainted, before + 1);
  QCOMPARE(grid.OnCellText(2, 3), QStringLiteral("ok"));
  // A line out of sight is not drawn at all.
  rig.Sender.HandleOk(QStringLiteral("900"), QStringLiteral("ok"));
  rig.Sender.HandleOk(QStringLiteral("4"), QStringLiteral("ok"));
  QTRY_COMPARE(grid.RowsPainted, before + 2);
}

void TestGCodeView::refusedDuringRun_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("state");
  for (const char* button : {"btnEdit", "btnInsertLine", "btnDeleteLine", "btnSave", "btnPlayOne"})
    for (const char* state : {"running", "held", "tool change", "answers due"})
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(button, state))) << button << state;
}

void TestGCodeView::refusedDuringRun() {
  QFETCH(QString, button);
  QFETCH(QString, state);
  TProgramRig rig;
  // Long enough that the budget holds back most lines.
  QByteArray program = QByteArray("G1 X1.000 Z-2.000 F100\n").repeated(20);
  if (state == "tool change") program = "G0 X1\nG0 X2\nT2\nG0 X3\n";
  rig.Show(program);
  rig.Sender.RunProgram();
  if (state == "held") rig.Sender.FeedHold();
  if (state == "tool change") {
    rig.Ok();  // the stream waits at the tool line for the second answer
    QCOMPARE(rig.Sender.ToolChangeState(), tcsWaiting);
  }
  if (state == "answers due") {
    rig.Sender.ResumeAndStop();
    // The controller still has a line of the program to answer.
    rig.CNC.PendingCommands.push_back(
        {QStringLiteral("G1X1.000Z-2.000F100"), QStringLiteral("4"), rig.Sender.Run.Id});
  }
  const QStringList texts = rig.Texts();
  const QByteArray file = [&] {
    QFile f(rig.Sender.FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  rig.View.dgGCode->SetRow(1);
  rig.Port.Written.clear();
  TModalWatch boxes;
  rig.View.findChild<TPictureButton*>(button)->click();
  QCOMPARE(boxes.Count(), 1);
  QVERIFY2(boxes.Texts[0].contains(QStringLiteral("cannot be edited, inserted, deleted, saved")),
           qPrintable(boxes.Texts[0]));
  QCOMPARE(rig.Texts(), texts);
  QCOMPARE(rig.View.dgGCode->RowCount(), texts.size());
  QCOMPARE(rig.Port.Written, QByteArray());
  QFile after(rig.Sender.FileName);
  QVERIFY(after.open(QIODevice::ReadOnly));
  QCOMPARE(after.readAll(), file);
}

void TestGCodeView::unwritableFileKeepsTheProgram() {
  TProgramRig rig;
  rig.Show(ThreeLines);
  rig.View.dgGCode->SetRow(0);
  rig.View.btnInsertLine->click();
  rig.Sender.FileName = rig.Dir.filePath(QStringLiteral("gone/program.nc"));
  TModalWatch boxes;
  rig.View.btnSave->click();
  QCOMPARE(boxes.Count(), 1);
  QVERIFY2(boxes.Texts[0].contains(QStringLiteral("gone/program.nc")), qPrintable(boxes.Texts[0]));
  QCOMPARE(rig.Texts(), QStringList({"", "G0 X1", "G1 X2 F100", "G0 Z3"}));
  QVERIFY(!QFile::exists(rig.Sender.FileName));
}

QTEST_MAIN(TestGCodeView)
#include "tst_gcodeview.moc"

// The toolpath view on the real link and sender over the in-memory port:
// the example program's drawing, touching a line, the run part, the tool's
// place from the status reports, and work done in slices.
#include <QLabel>
#include <QtTest>

#include "frmimageprovider.h"
#include "frmtoolpathview.h"
#include "keeppicture.h"
#include "picturebutton.h"
#include "promptlabel.h"
#include "senderrig.h"
#include "toolpathcanvas.h"

namespace {

qsizetype LineOf(const TGCodeSender& sender, const char* text) {
  for (const TGCodeLine& line : sender.Lines)
    if (line.Text == text) return line.Number;
  return -1;
}

// The colour drawn at a place of the program, in the canvas's own picture.
QColor ColourAt(TToolpathCanvas& canvas, const TPathPoint& place) {
  const auto pixel = canvas.Tracer().ToPixel(place);
  return canvas.grab().toImage().pixelColor(int(pixel.X), int(pixel.Y));
}

bool Greenish(const QColor& c) {
  return c.green() > c.red() + 40 && c.green() > c.blue() + 40;
}

bool Bluish(const QColor& c) {
  return c.blue() > c.red() + 40 && c.blue() > c.green() + 40;
}

}  // namespace

class TestToolpathView : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Rig = std::make_unique<TSenderRig>();
    QVERIFY(Rig->Sender.LoadProgram(QStringLiteral("example.gcode")));
    View = std::make_unique<TfrmToolpathView>();
    View->GCodeSender = &Rig->Sender;
  }
  void cleanup() {
    View.reset();
    Rig.reset();
  }

  // The example faces to X-20 and turns to Z-41 from X0 Z0: those are its
  // extents; its three tool lines are marked.
  void exampleProgramDrawing() {
    TfrmImageProvider pictures;
    Rig->Sender.CurrentLine = LineOf(Rig->Sender, "M5");  // the facing has run
    Rig->Port.Receive("<Run|MPos:-3.000,0.000,-30.000|FS:250,1000|WCO:0.000,0.000,0.000>\r\n");
    View->show();
    View->pbToolpath->FinishWork();
    const TToolpath& path = View->pbToolpath->Path();
    QCOMPARE(path.SkippedLines, 0);
    QCOMPARE(QList<double>({path.MinZ, path.MaxZ, path.MinX, path.MaxX}),
             QList<double>({-41, 0, -20, 0}));
    QCOMPARE(path.ToolChanges.size(), size_t(3));
    QCOMPARE(View->lblCaption->text(), QStringLiteral("Toolpath: example.gcode"));
    KeepPicture(View.get(), QStringLiteral("toolpath"));
  }

  // A touch on the first roughing pass (X-1, from Z-0.5 to Z-41) selects
  // its line; a touch far from the path selects nothing; a drag is no touch.
  void touchSelectsTheNearestLine() {
    QList<qsizetype> selected;
    View->OnLineSelected = [&](qsizetype line) { selected << line; };
    View->show();
    View->pbToolpath->FinishWork();
    const auto on = View->pbToolpath->Tracer().ToPixel({-20, -1});
    const QPoint point(int(on.X), int(on.Y));
    QTest::mouseClick(View->pbToolpath, Qt::LeftButton, {}, point);
    QTest::mouseClick(View->pbToolpath, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mousePress(View->pbToolpath, Qt::LeftButton, {}, point);
    QTest::mouseRelease(View->pbToolpath, Qt::LeftButton, {}, point + QPoint(0, 200));
    QCOMPARE(selected, QList<qsizetype>({LineOf(Rig->Sender, "G1 Z-41 F250")}));
  }

  // Lines the controller has answered are drawn green, the rest blue; the
  // run part follows the answers.
  void runPartInAnotherColour() {
    // Pass i: along Z to Z-i, feed down to X-5, rapid back up aslant.
    QByteArray program = "G18 G21 G90\nG0 X0 Z0\n";
    for (int i = 1; i <= 40; ++i) {
      const QByteArray z = QByteArray::number(i);
      program += "G0 Z-" + z + "\nG1 X-5 F100\nG0 X0 Z-" + z + ".5\n";
    }
    Rig->Load(program);
    View->show();
    View->pbToolpath->FinishWork();
    QVERIFY(Bluish(ColourAt(*View->pbToolpath, {-1, -2.5})));
    Rig->Sender.RunProgram();  // some lines go out, none answered yet
    View->pbToolpath->FinishWork();
    QCOMPARE(View->pbToolpath->RunBefore(), 0);
    Rig->Ok(4);  // lines 0 to 3 answered
    View->pbToolpath->FinishWork();
    QCOMPARE(View->pbToolpath->RunBefore(), 4);
    QVERIFY(Greenish(ColourAt(*View->pbToolpath, {-1, -2.5})));  // line 3, run
    QVERIFY(Bluish(ColourAt(*View->pbToolpath, {-40, -2.5})));   // line 120, ahead
  }

  // The tool's place is the work position of the newest report.
  void toolFollowsTheStatusReports() {
    View->show();
    View->pbToolpath->FinishWork();
    Rig->Port.Receive("<Idle|MPos:-7.000,0.000,-12.000|FS:0,0|WCO:-2.000,0.000,-10.000>\r\n");
    View->pbToolpath->Follow();
    QVERIFY(View->pbToolpath->ToolMark());
    QCOMPARE(*View->pbToolpath->ToolMark(), TPathPoint({-2, -5}));
  }

  // A program loaded while the view is open is drawn at once; lines
  // inserted in the G-code view make it read the program again.
  void followsTheProgram() {
    View->show();
    View->pbToolpath->FinishWork();
    Rig->Load("G18 G21 G90\nG0 X0 Z0\nG0 X5\n");
    View->ProgramLoaded();
    View->pbToolpath->FinishWork();
    QCOMPARE(View->lblCaption->text(), QStringLiteral("Toolpath: program.nc"));
    QCOMPARE(View->pbToolpath->Path().Segments.size(), size_t(2));
    auto& lines = Rig->Sender.Lines;
    lines.insert(lines.begin() + 3, TGCodeLine("G0 Z-5"));
    Rig->Sender.RenumberLines();
    View->pbToolpath->FinishWork();
    QCOMPARE(View->pbToolpath->Path().Segments.size(), size_t(3));
  }

  // A long program is read in slices: right after the view opens the work
  // is not done, and the screen's event loop runs until it is.
  void longProgramIsReadInSlices() {
    QByteArray program = "G18 G21 G90 F100\nG0 X0 Z0\n";
    for (int i = 0; i < 100000; ++i) program += i % 2 ? "G1 Z-1\n" : "G1 Z0\n";
    program += "G5\nA1\n";
    Rig->Load(program);
    View->show();
    QVERIFY(!View->pbToolpath->WorkDone());
    int turns = 0;
    QTRY_VERIFY_WITH_TIMEOUT((++turns, View->pbToolpath->WorkDone()), 30000);
    QVERIFY(turns > 1);
    QVERIFY(View->lblInfo->text().endsWith(
        QStringLiteral("Lines not drawn (not understood): 2 - 100002, 100003")));
  }

 private:
  std::unique_ptr<TSenderRig> Rig;
  std::unique_ptr<TfrmToolpathView> View;
};

QTEST_MAIN(TestToolpathView)
#include "tst_toolpathview.moc"

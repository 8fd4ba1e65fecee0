// The tool library on a sender with a memory port: the table as drawn, the
// tool picture, editing, adding and removing tools, saving to the file the
// table came from, selecting a tool (and its refusal during a run), and
// touch scrolling.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "keyboarddialog.h"
#include "programrig.h"
#include "tahomafont.h"

// Each slot builds its own TLibraryRig, so the tool file, the sender's tool list and the port
// start fresh for every test; initTestCase only registers the fonts.
class TestToolLibrary : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterTahomaFonts(); }
  void tableAndPictures();
  void addedTool();
  void removeKeepsTheLastTool();
  void fieldEdit_data();
  void fieldEdit();
  void selectAppliesTheOffsets();
  void removingTheCurrentToolKeepsItInForce();
  void editsAreWrittenAtOnce();
  void saveWritesTheFileItWasReadFrom();
  void unwritableFileKeepsTheTable();
  void selectRefusedDuringRun();
  void scrollingStopsAtTheLastRow();
};

namespace {

// Three records of the form ID|Name|X,Y,Z offsets|picture, each ending in CR LF. The first, TBS,
// is the reference that selectAppliesTheOffsets adds to the chosen tool, and only T1 names a
// picture.
const QByteArray ToolFile =
    "TBS|Base|0.5,0,0|\r\nT1|Facing|1.25,0,-2.4|t1.jpg\r\nT2|Roughing|0,0,-12.5|\r\n";

// The rig with a tool file of its own, read as at start-up.
struct TLibraryRig : TProgramRig {
  QString ToolPath;

  // The picture folder and the tool file both live in the rig's own directory. ToolFileName is the
  // file LoadTools read, so edits and Save in the tests write back to it.
  explicit TLibraryRig(const QByteArray& tools = ToolFile) {
    QDir(Dir.path()).mkdir(QStringLiteral("toolpic"));
    // The copy's result is not checked: without toolpic/t1.jpg in the working directory, T1 has no
    // picture file and tableAndPictures fails at the check after SetRow(1).
    QFile::copy(QStringLiteral("toolpic/t1.jpg"), Dir.filePath(QStringLiteral("toolpic/t1.jpg")));
    Sender.ToolPictureFolder = Dir.filePath(QStringLiteral("toolpic/"));
    ToolPath = Dir.filePath(QStringLiteral("grbl_tools.txt"));
    WriteFile(ToolPath, tools);
    Sender.LoadTools(ToolPath);
    Library.ToolFileName = ToolPath;
    Library.show();
  }

  // Reads the four drawn cells of a row through the grid's own text callback: ID, name, X offset
  // and Z offset. Offsets have three decimals, so T1 gives 1.250 and -2.400.
  QStringList Row(qsizetype row) const {
    QStringList cells;
    for (int column = 0; column < 4; ++column) cells << Library.dgTools->OnCellText(column, row);
    return cells;
  }
  // Names come from the sender's tool list, not the grid, so they show what removals did to the
  // data itself.
  QStringList Names() const {
    QStringList names;
    for (const TCNCToolPtr& tool : Sender.Tools) names << tool->Name;
    return names;
  }
  // A null image means the picture label holds no pixmap.
  QImage Picture() const { return Library.imgTool->pixmap().toImage(); }
};

}  // namespace

// Before any row is chosen, the label shows a built-in picture. T1's file replaces it, scaled to
// fit within 233 by 217 pixels. T2, with an empty picture field, leaves the label empty rather
// than falling back to the built-in one.
void TestToolLibrary::tableAndPictures() {
  TLibraryRig rig;
  QCOMPARE(rig.Library.dgTools->RowCount(), 3);
  QCOMPARE(rig.Row(0), QStringList({"TBS", "Base", "0.500", "0.000"}));
  QCOMPARE(rig.Row(1), QStringList({"T1", "Facing", "1.250", "-2.400"}));
  // The built-in picture until a row is selected.
  QCOMPARE(rig.Library.dgTools->Row(), -1);
  const QImage builtIn = rig.Picture();
  QVERIFY(!builtIn.isNull());
  rig.Library.dgTools->SetRow(1);
  QVERIFY(!rig.Picture().isNull() && rig.Picture() != builtIn);
  QVERIFY(rig.Picture().width() <= 233 && rig.Picture().height() <= 217);
  rig.Library.dgTools->SetRow(2);  // a tool without a picture
  QVERIFY(rig.Picture().isNull());
}

// A new tool is appended after the last row and becomes the selected row, with an empty ID and
// name and zero offsets.
void TestToolLibrary::addedTool() {
  TLibraryRig rig;
  rig.Library.btnAddTool->click();
  QCOMPARE(rig.Sender.Tools.size(), size_t(4));
  QCOMPARE(rig.Library.dgTools->RowCount(), 4);
  QCOMPARE(rig.Library.dgTools->Row(), 3);
  QCOMPARE(rig.Row(3), QStringList({"", "", "0.000", "0.000"}));
  QVERIFY(rig.Picture().isNull());
  // Its ID is empty: selecting it sends nothing.
  rig.Library.btnSelectTool->click();
  QCOMPARE(rig.Port.Written, QByteArray());
  QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
}

// Removing row 1 of three leaves the selection on row 1, now Roughing. Removing that, the last
// row, moves the selection up to row 0. With one tool left, Remove does nothing.
void TestToolLibrary::removeKeepsTheLastTool() {
  TLibraryRig rig;
  rig.Library.dgTools->SetRow(1);
  rig.Library.btnRemoveTool->click();
  QCOMPARE(rig.Names(), QStringList({"Base", "Roughing"}));
  QCOMPARE(rig.Library.dgTools->RowCount(), 2);
  QCOMPARE(rig.Library.dgTools->Row(), 1);
  rig.Library.btnRemoveTool->click();
  QCOMPARE(rig.Names(), QStringList({"Base"}));
  QCOMPARE(rig.Library.dgTools->Row(), 0);
  rig.Library.btnRemoveTool->click();
  QCOMPARE(rig.Names(), QStringList({"Base"}));
  QCOMPARE(rig.Library.dgTools->RowCount(), 1);
}

// Each case edits T2 (row 2) through one button: prompt is the first dialog's text, shown is the
// value field's text when it opens, and typed is what is put there before accepting or rejecting.
// Offsets take a plain decimal or nothing, which counts as 0. A lone minus or two points is
// refused with a second box and leaves the row unchanged.
void TestToolLibrary::fieldEdit_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("prompt");   // of the input dialog
  QTest::addColumn<QString>("shown");    // in its value field
  QTest::addColumn<QStringList>("row");  // T2's row afterwards
  QTest::addColumn<QString>("report");   // part of the error box's text, none when empty
  const QStringList unchanged{"T2", "Roughing", "0.000", "-12.500"};
  const QString text = "Input String";  // the text dialog's prompt before any other
  QTest::newRow("X") << "btnEditXOffset"
                     << "1.25" << true << "X offset T2 "
                     << "0.000" << QStringList{"T2", "Roughing", "1.250", "-12.500"} << "";
  QTest::newRow("Z") << "btnEditZOffset"
                     << "-3.5" << true << "Z offset T2 "
                     << "-12.500" << QStringList{"T2", "Roughing", "0.000", "-3.500"} << "";
  QTest::newRow("empty offset is 0")
      << "btnEditZOffset"
      << "" << true << "Z offset T2 "
      << "-12.500" << QStringList{"T2", "Roughing", "0.000", "0.000"} << "";
  QTest::newRow("offset cancelled") << "btnEditXOffset"
                                    << "5" << false << "X offset T2 "
                                    << "0.000" << unchanged << "";
  QTest::newRow("lone minus") << "btnEditXOffset"
                              << "-" << true << "X offset T2 "
                              << "0.000" << unchanged << "\"-\" is not a number";
  QTest::newRow("two points") << "btnEditZOffset"
                              << "1.2.3" << true << "Z offset T2 "
                              << "-12.500" << unchanged << "\"1.2.3\" is not a number";
  QTest::newRow("ID") << "btnEditID"
                      << "T0202" << true << text << "T2"
                      << QStringList{"T0202", "Roughing", "0.000", "-12.500"} << "";
  QTest::newRow("name") << "btnName"
                        << "Roughing DCMT" << true << text << "Roughing"
                        << QStringList{"T2", "Roughing DCMT", "0.000", "-12.500"} << "";
  QTest::newRow("name cancelled") << "btnName"
                                  << "Other" << false << text << "Roughing" << unchanged << "";
  // "|" separates the fields of the tool file.
  QTest::newRow("separator in the name")
      << "btnName"
      << "Roughing|left" << true << text << "Roughing" << unchanged << "cannot hold \"|\"";
  QTest::newRow("separator in the ID")
      << "btnEditID"
      << "T2|" << true << text << "T2" << unchanged << "cannot hold \"|\"";
}

// The watch handles the input dialog as it opens, recording the value it showed and typing the
// case's text. When the input is refused, an error box is the second modal, and its text must
// contain report.
void TestToolLibrary::fieldEdit() {
  QFETCH(QString, button);
  QFETCH(QString, typed);
  QFETCH(bool, accepted);
  QFETCH(QString, prompt);
  QFETCH(QString, shown);
  QFETCH(QStringList, row);
  QFETCH(QString, report);
  TLibraryRig rig;
  rig.Library.dgTools->SetRow(2);
  QString value;
  TModalWatch dialogs([&](QWidget* modal) {
    auto* dialog = static_cast<TKeyboardDialog*>(modal);
    value = dialog->edtValue->text();
    dialog->edtValue->setText(typed);
    dialog->done(accepted ? QDialog::Accepted : QDialog::Rejected);
  });
  rig.Library.findChild<TPictureButton*>(button)->click();
  QCOMPARE(dialogs.Texts.value(0), prompt);
  QCOMPARE(value, shown);
  QCOMPARE(dialogs.Count(), report.isEmpty() ? 1 : 2);
  if (!report.isEmpty()) QVERIFY2(dialogs.Texts[1].contains(report), qPrintable(dialogs.Texts[1]));
  QCOMPARE(rig.Row(2), row);
}

// The first click writes one G92 tagged with the tool's ID; clicking again while T2 is current
// writes nothing.
void TestToolLibrary::selectAppliesTheOffsets() {
  TLibraryRig rig;
  rig.Library.dgTools->SetRow(2);
  rig.Library.btnSelectTool->click();
  // First tool after start-up, work position 0: reference (0.5, 0, 0) plus
  // T2 (0, 0, -12.5).
  QCOMPARE(rig.Port.Written, QByteArray("G92 X0.500 Y0.000 Z-12.500\n"));
  QCOMPARE(rig.CNC.PendingCommands.back().Tag, QStringLiteral("#tooloffsetT2"));
  QCOMPARE(rig.Sender.CurrentTool, rig.Sender.Tools[2]);
  rig.Port.Written.clear();
  rig.Library.btnSelectTool->click();  // already in force
  QCOMPARE(rig.Port.Written, QByteArray());
}

// The sender keeps its own pointer to the removed tool, so CurrentTool still names T2 after the
// table has dropped it.
void TestToolLibrary::removingTheCurrentToolKeepsItInForce() {
  TLibraryRig rig;
  rig.Library.dgTools->SetRow(2);
  rig.Library.btnSelectTool->click();
  const TCNCToolPtr roughing = rig.Sender.Tools[2];
  rig.Library.btnRemoveTool->click();
  QCOMPARE(rig.Names(), QStringList({"Base", "Facing"}));
  QCOMPARE(rig.Sender.CurrentTool, roughing);
  QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T2"));
}

// Every change is in the tool file at once, without Save: a panel switched
// off at the mains starts with the table as the operator left it.
void TestToolLibrary::editsAreWrittenAtOnce() {
  TLibraryRig rig;
  // Reads the file into a fresh sender, as a restart would, and lists each tool as ID/Name; the
  // added tool, with both fields empty, shows as "/".
  const auto restartedNames = [&rig] {
    TGCodeSender restarted;
    restarted.LoadTools(rig.ToolPath);
    QStringList names;
    for (const TCNCToolPtr& tool : restarted.Tools) names << tool->ID + u'/' + tool->Name;
    return names;
  };
  rig.Library.dgTools->SetRow(0);
  TProgramRig::Enter(rig.Library.btnName, rig.Input.edtValue, QStringLiteral("Reference"));
  QCOMPARE(restartedNames(), QStringList({"TBS/Reference", "T1/Facing", "T2/Roughing"}));
  rig.Library.dgTools->SetRow(2);
  TProgramRig::Enter(rig.Library.btnEditID, rig.Input.edtValue, QStringLiteral("T9"));
  rig.Library.btnAddTool->click();
  QCOMPARE(restartedNames(), QStringList({"TBS/Reference", "T1/Facing", "T9/Roughing", "/"}));
  rig.Library.dgTools->SetRow(1);
  TProgramRig::Enter(rig.Library.btnEditZOffset, rig.Numbers.edtValue, QStringLiteral("-3.5"));
  rig.Library.btnRemoveTool->click();
  QCOMPARE(restartedNames(), QStringList({"TBS/Reference", "T9/Roughing", "/"}));
  // Closing and opening again shows the same table.
  rig.Library.btnClose->click();
  QVERIFY(!rig.Library.isVisible());
  QCOMPARE(rig.Library.result(), int(QDialog::Accepted));
  rig.Library.show();
  QCOMPARE(rig.Row(0), QStringList({"TBS", "Reference", "0.500", "0.000"}));
}

// Save writes each tool as ID|Name|X,Y,Z|picture with three decimals and CR LF. T1's -0.75 becomes
// -0.750,0.000,-2.400, and the empty added tool becomes ||0.000,0.000,0.000|. A fresh sender reads
// four tools back.
void TestToolLibrary::saveWritesTheFileItWasReadFrom() {
  TLibraryRig rig;
  rig.Library.dgTools->SetRow(1);
  TProgramRig::Enter(rig.Library.btnEditXOffset, rig.Numbers.edtValue, QStringLiteral("-0.75"));
  rig.Library.btnAddTool->click();
  rig.Library.btnSave->click();
  QFile file(rig.ToolPath);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  QVERIFY2(written.contains("T1|Facing|-0.750,0.000,-2.400|t1.jpg\r\n"), written.constData());
  QVERIFY2(written.endsWith("||0.000,0.000,0.000|\r\n"), written.constData());
  TGCodeSender restarted;
  restarted.LoadTools(rig.ToolPath);
  QCOMPARE(restarted.Tools.size(), size_t(4));
  QCOMPARE(restarted.Tools[1]->Offset.X, -0.75);
}

// A path in a folder that does not exist makes the writes fail. The add and the Save each raise a
// box naming the path, and the added tool stays in the sender's list.
void TestToolLibrary::unwritableFileKeepsTheTable() {
  TLibraryRig rig;
  rig.Library.ToolFileName = rig.Dir.filePath(QStringLiteral("gone/grbl_tools.txt"));
  TModalWatch boxes;
  rig.Library.btnAddTool->click();
  rig.Library.btnSave->click();
  // The change and Save both tell that the file was not written.
  QCOMPARE(boxes.Count(), 2);
  for (const QString& text : boxes.Texts)
    QVERIFY2(text.contains(QStringLiteral("gone/grbl_tools.txt")), qPrintable(text));
  QCOMPARE(rig.Names(), QStringList({"Base", "Facing", "Roughing", ""}));
}

// While the program is running, Select shows a refusal box, writes nothing and leaves no tool
// current. The port is cleared first so only what Select would write is checked.
void TestToolLibrary::selectRefusedDuringRun() {
  TLibraryRig rig;
  rig.Load(QByteArray("G1 X1.000 Z-2.000 F100\n").repeated(20));
  rig.Sender.RunProgram();
  rig.Port.Written.clear();
  rig.Library.dgTools->SetRow(1);
  TModalWatch boxes;
  rig.Library.btnSelectTool->click();
  QCOMPARE(boxes.Count(), 1);
  QVERIFY2(boxes.Texts[0].contains(QStringLiteral("A tool cannot be selected")),
           qPrintable(boxes.Texts[0]));
  QCOMPARE(rig.Port.Written, QByteArray());
  QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
}

// Thirty rows, T1 to T30. The first drag moves down in 36-pixel steps far past the end, and TopRow
// stops at 29, the last row's index. A 36-pixel drag upward then takes it back to 28.
void TestToolLibrary::scrollingStopsAtTheLastRow() {
  QByteArray tools;
  for (int i = 1; i <= 30; ++i)
    tools += QByteArray("T") + QByteArray::number(i) + "|Tool|0,0,0|\r\n";
  TLibraryRig rig(tools);
  QList<int> down;
  for (int y = 136; y < 3000; y += 36) down << y;
  Drag(*rig.Library.dgTools, QPoint(100, 100), down);
  QCOMPARE(rig.Library.dgTools->TopRow(), 29);
  Drag(*rig.Library.dgTools, QPoint(100, 300), {264});
  QCOMPARE(rig.Library.dgTools->TopRow(), 28);
}

QTEST_MAIN(TestToolLibrary)
#include "tst_toollibrary.moc"

// The tool table: tool numbers, the tool file, lookups, pictures and the G92
// arithmetic of a tool change.
#include <QtTest>

#include "senderrig.h"

// Registers TAxisTriple with Qt's meta-type system so that QTest::addColumn and QFETCH can carry
// offsets in the toolOffsetCommand table.
Q_DECLARE_METATYPE(TAxisTriple)

namespace {

// Builds a tool with only its ID and offset set; name and picture keep their defaults, which is
// enough for the tests that fill the table without a file.
TCNCToolPtr Tool(const QString& id, TAxisTriple offset) {
  auto tool = std::make_shared<TCNCTool>();
  tool->ID = id;
  tool->Offset = offset;
  return tool;
}

// A file that cannot be opened reads as an empty array, so the byte comparison that follows fails
// instead of the test aborting.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestTools : public QObject {
  Q_OBJECT

 private slots:
  // Traced by the rows: digits are gathered from the first T onward, so "T2M6" reads 26 while
  // "M06T2" ignores the digits before T; "TBS" has no digits and reads 0; text without a T is read
  // as a plain number; a fraction is cut off, not rounded.
  void toolNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("T12") << "T12" << 12;
    QTest::newRow("T0101") << "T0101" << 101;
    QTest::newRow("reference") << "TBS" << 0;
    QTest::newRow("tool word in a line") << "G0X1T3" << 3;
    QTest::newRow("M word digits follow") << "T2M6" << 26;
    QTest::newRow("M before T") << "M06T2" << 2;
    QTest::newRow("fraction truncated") << "T2.7" << 2;
    QTest::newRow("no T") << "12" << 12;
  }
  void toolNumber() {
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(ToolNumber(text), number);
  }

  // A second decimal point and a number too large for an int both throw TConversionError instead
  // of yielding some number.
  void toolNumberOfBrokenTextFails() {
    QVERIFY_THROWS_EXCEPTION(TConversionError, ToolNumber(QStringLiteral("T1.2.3")));
    QVERIFY_THROWS_EXCEPTION(TConversionError, ToolNumber(QStringLiteral("T99999999999")));
  }

  // Offsets are written back with three decimals and CRLF endings; the TBS line becomes
  // ReferenceTool and also stays in Tools, at index 1, so it is saved in its place.
  void toolFileRoundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath("grbl_tools.txt");
    TSenderRig::WriteFile(path, "T1|A|1,2,3|\r\nTBS|Base|0.5,0,0|\r\n");
    TGCodeSender sender;
    sender.LoadTools(path);
    QCOMPARE(sender.Tools.size(), size_t(2));
    QCOMPARE(sender.ReferenceTool, sender.Tools[1]);
    QCOMPARE(sender.Tools[0]->Offset, (TAxisTriple{1, 2, 3}));
    QVERIFY(sender.Tools[0]->Picture.isEmpty());
    sender.SaveTools(path);
    QCOMPARE(ReadFile(path),
             QByteArray("T1|A|1.000,2.000,3.000|\r\nTBS|Base|0.500,0.000,0.000|\r\n"));
  }

  // The largest offsets a tool may have come back from the file as saved.
  void offsetsAtTheLimitLoadBack() {
    QTemporaryDir dir;
    // Saving rounds to three decimals, so 0.0004 comes back as 0, while 99999.999 and -100000 come
    // back unchanged and are not reported as skipped.
    TCNCToolList tools{Tool("T1", {99999.999, -100000, 0.0004})};
    SaveToolFile(dir.filePath("grbl_tools.txt"), tools);
    TSkippedToolLines skipped;
    LoadToolFile(dir.filePath("grbl_tools.txt"), QString(), tools, skipped);
    QVERIFY(skipped.Lines.empty());
    QCOMPARE(tools.size(), size_t(1));
    QCOMPARE(tools[0]->Offset, (TAxisTriple{99999.999, -100000, 0}));
  }

  // With no TBS line the reference is a fresh TBS tool with a zero offset that is not in Tools and
  // is not written, and the LF-only line is saved with CRLF.
  void withoutReferenceLineAnEmptyReferenceIsMadeAndNotSaved() {
    QTemporaryDir dir;
    const QString path = dir.filePath("grbl_tools.txt");
    TSenderRig::WriteFile(path, "T2|Outside roughing|0.000,0.000,-12.500|t2.jpg\n");
    TGCodeSender sender;
    sender.LoadTools(path);
    QCOMPARE(sender.ReferenceTool->ID, QStringLiteral("TBS"));
    QCOMPARE(sender.ReferenceTool->Offset, TAxisTriple());
    QCOMPARE(sender.Tools.size(), size_t(1));
    sender.SaveTools(path);
    QCOMPARE(ReadFile(path), QByteArray("T2|Outside roughing|0.000,0.000,-12.500|t2.jpg\r\n"));
  }

  // ToolPictureFolder must be set before LoadTools, since pictures are read at load time; a
  // missing picture leaves Picture empty but keeps PictureFile so the name is saved back.
  void picturesComeFromTheToolPictureFolder() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("toolpic"));
    const QByteArray jpeg("\xff\xd8\xff\xe0 not really a picture \xff\xd9");
    TSenderRig::WriteFile(dir.filePath("toolpic/t1.jpg"), jpeg);
    const QString path = dir.filePath("grbl_tools.txt");
    TSenderRig::WriteFile(path, "T1|A|0,0,0|t1.jpg\nT2|B|0,0,0|missing.jpg\n");
    TGCodeSender sender;
    sender.ToolPictureFolder = dir.filePath("toolpic/");
    sender.LoadTools(path);
    QCOMPARE(sender.Tools[0]->Picture, jpeg);
    QCOMPARE(sender.Tools[1]->PictureFile, QStringLiteral("missing.jpg"));
    QVERIFY(sender.Tools[1]->Picture.isEmpty());
  }

  // Tools that name the same picture hold one copy of it: a table of
  // 200,000 tools on a few pictures holds a few pictures.
  void toolsShareTheirPictures() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("toolpic"));
    const QByteArray first(6000, 'a'), second(5000, 'b');
    TSenderRig::WriteFile(dir.filePath("toolpic/t1.jpg"), first);
    TSenderRig::WriteFile(dir.filePath("toolpic/t2.jpg"), second);
    const QString path = dir.filePath("grbl_tools.txt");
    TSenderRig::WriteFile(path,
                          "T1|A|0,0,0|t1.jpg\nT2|B|0,0,0|t2.jpg\nT3|C|0,0,0|t1.jpg\n"
                          "T4|D|0,0,0|t1.jpg\nT5|E|0,0,0|\n");
    TGCodeSender sender;
    sender.ToolPictureFolder = dir.filePath("toolpic/");
    sender.LoadTools(path);
    QCOMPARE(sender.Tools.size(), size_t(5));
    QCOMPARE(sender.Tools[0]->Picture, first);
    QCOMPARE(sender.Tools[1]->Picture, second);
    for (const size_t same : {size_t(2), size_t(3)}) {
      QCOMPARE(sender.Tools[same]->Picture, first);
      // Comparing constData checks that the bytes are one shared buffer, not merely equal copies.
      QCOMPARE(sender.Tools[same]->Picture.constData(), sender.Tools[0]->Picture.constData());
    }
    QVERIFY(sender.Tools[4]->Picture.isEmpty());
    // A tool edited or saved keeps its own picture.
    sender.Tools[2]->PictureFile = QStringLiteral("t2.jpg");
    sender.SaveTools(path);
    // The third line is picked by splitting on '\n', which leaves its '\r' attached; it shows the
    // new picture name, not the one loaded.
    QCOMPARE(ReadFile(path).split('\n').value(2), QByteArray("T3|C|0.000,0.000,0.000|t2.jpg\r"));
  }

  // A bad line (blank, offsets that are not numbers or beyond any lathe)
  // holds no tool and is reported with its number; it stops nothing: the
  // good lines, before and after it, are the table. Saving writes the bad
  // lines back unchanged where they were, so the table survives a save and
  // a reload, even when the tool before a bad line was deleted.
  void badLinesAreReportedAndKeptInPlace() {
    QTemporaryDir dir;
    const QString path = dir.filePath("grbl_tools.txt");
    TSenderRig::WriteFile(path,
                          "T1|A|1,2,3|\r\n\r\nTBS|Base|1,x,0|\r\nT9|Huge|1e300,0,0|\r\n"
                          "T3|C|0,0,1|\r\nT4|Far|0,0,-100000.5|\r\nT5|Edge|-100000,0,100000|\r\n");
    TGCodeSender sender;
    sender.LoadTools(path);
    const QString message = sender.LastMessage();
    QVERIFY2(message.startsWith("GSENDER: " + path +
                                ": line 2 (''): the offsets are not three "
                                "numbers") &&
                 message.contains("and 3 more bad lines"),
             qPrintable(message));
    QCOMPARE(sender.Tools.size(), size_t(3));
    QCOMPARE(sender.Tools[1]->ID, QStringLiteral("T3"));
    QCOMPARE(sender.Tools[2]->Offset, (TAxisTriple{-100000, 0, 100000}));
    // The TBS line was bad, so the reference is the empty one made when no reference line loads.
    QCOMPARE(sender.ReferenceTool->ID, QStringLiteral("TBS"));
    QCOMPARE(sender.ReferenceTool->Offset, TAxisTriple());

    sender.SaveTools(path);
    // Good lines are formatted anew with three decimals; bad lines are written exactly as they
    // were read.
    const QByteArray kept =
        "T1|A|1.000,2.000,3.000|\r\n\r\nTBS|Base|1,x,0|\r\nT9|Huge|1e300,0,0|\r\n"
        "T3|C|0.000,0.000,1.000|\r\nT4|Far|0,0,-100000.5|\r\n"
        "T5|Edge|-100000.000,0.000,100000.000|\r\n";
    QCOMPARE(ReadFile(path), kept);
    TGCodeSender reloaded;
    reloaded.LoadTools(path);
    // A reload followed by a save must give the same bytes, so kept lines do not drift or
    // multiply.
    reloaded.SaveTools(path);
    QCOMPARE(ReadFile(path), kept);

    // T1 deleted: the lines that followed it move to the top.
    reloaded.Tools.erase(reloaded.Tools.begin());
    reloaded.SaveTools(path);
    QCOMPARE(ReadFile(path), QByteArray("\r\nTBS|Base|1,x,0|\r\nT9|Huge|1e300,0,0|\r\n"
                                        "T3|C|0.000,0.000,1.000|\r\nT4|Far|0,0,-100000.5|\r\n"
                                        "T5|Edge|-100000.000,0.000,100000.000|\r\n"));
  }

  // The tool file is 8-bit text in the Windows-1251 code page: a Cyrillic
  // name is read as such and written back byte for byte. A name the code
  // page cannot hold is refused on save, and the file stays as it was.
  void toolFileInWindows1251() {
    QTemporaryDir dir;
    const QString path = dir.filePath("grbl_tools.txt");
    // The literal is split after \xb9 because a C++ hex escape swallows every following hex digit,
    // and the "1" would otherwise join it.
    const QByteArray bytes(
        "T1|\xd0\xe5\xe7\xe5\xf6 \xb9"
        "1 \x96 \xea\xee\xed\xf3\xf1|1.000,0.000,-2.000|\r\n");
    TSenderRig::WriteFile(path, bytes);
    TGCodeSender sender;
    sender.LoadTools(path);
    QCOMPARE(sender.Tools[0]->Name, QString::fromUtf8("Резец №1 – конус"));
    sender.SaveTools(path);
    QCOMPARE(ReadFile(path), bytes);

    sender.Tools[0]->Name = QString::fromUtf8("Резец 日");
    // The refused save throws TFileError before touching the file, as the next comparison checks.
    QVERIFY_THROWS_EXCEPTION(TFileError, sender.SaveTools(path));
    QCOMPARE(ReadFile(path), bytes);
  }

  // The missing file throws TFileError, and the tools set beforehand are still there afterwards.
  void unreadableFileKeepsTheTable() {
    QTemporaryDir dir;
    TGCodeSender sender;
    sender.Tools = {Tool("T1", {})};
    QVERIFY_THROWS_EXCEPTION(TFileError, sender.LoadTools(dir.filePath("missing.txt")));
    QCOMPARE(sender.Tools.size(), size_t(1));
    // A sender that never loaded a file still has a TBS reference tool.
    QCOMPARE(sender.ReferenceTool->ID, QStringLiteral("TBS"));
  }

  // With T3 twice, both lookups return the later entry, index 3; number 0 finds TBS; the ID
  // "T1.2.3", which ToolNumber would reject, does not stop the search for 7; IDs are matched
  // case-sensitively.
  void lookups() {
    TGCodeSender sender;
    sender.Tools = {Tool("TBS", {}), Tool("T3", {1, 0, 0}), Tool("T1.2.3", {}),
                    Tool("T3", {2, 0, 0})};
    QCOMPARE(FindToolByID(QStringLiteral("T3"), sender.Tools), sender.Tools[3]);
    QCOMPARE(sender.ToolByNumber(3), sender.Tools[3]);
    QCOMPARE(sender.ToolByNumber(0), sender.Tools[0]);
    QCOMPARE(sender.ToolByNumber(7), nullptr);
    QCOMPARE(FindToolByID(QStringLiteral("t3"), sender.Tools), nullptr);
  }

  void toolOffsetCommand_data() {
    QTest::addColumn<QString>("currentId");
    QTest::addColumn<TAxisTriple>("currentOffset");
    QTest::addColumn<TAxisTriple>("referenceOffset");
    QTest::addColumn<QString>("newId");
    QTest::addColumn<TAxisTriple>("newOffset");
    QTest::addColumn<QByteArray>("workPos");
    QTest::addColumn<QByteArray>("written");
    // The G92 value is work position minus current offset plus new offset; for Z, 5 - (-10) +
    // (-12.5) = 2.5.
    QTest::newRow("T1 to T2") << "T1" << TAxisTriple{0, 0, -10} << TAxisTriple{} << "T2"
                              << TAxisTriple{0, 0, -12.5} << QByteArray("20.000,0.000,5.000")
                              << QByteArray("G92 X20.000 Y0.000 Z2.500\n");
    // With no current tool the reference offset takes the current offset's place with the opposite
    // sign: X 0 + 1 + 0.5 = 1.5, Z 0 + 2 + 0.5 = 2.5.
    QTest::newRow("first tool adds the reference")
        << "" << TAxisTriple{} << TAxisTriple{1, 0, 2} << "T5" << TAxisTriple{0.5, 0, 0.5}
        << QByteArray("0.000,0.000,0.000") << QByteArray("G92 X1.500 Y0.000 Z2.500\n");
    // X -3 - 1.25 + 2 = -2.25 and Z 1 + 2.4 - 15 = -11.6, written with a minus sign and three
    // decimals.
    QTest::newRow("negative result")
        << "T1" << TAxisTriple{1.25, 0, -2.4} << TAxisTriple{} << "T4" << TAxisTriple{2, 0, -15}
        << QByteArray("-3.000,0.000,1.000") << QByteArray("G92 X-2.250 Y0.000 Z-11.600\n");
    // When the new tool has the current tool's ID and offset, nothing is written, and a tool with
    // an empty ID sends nothing and leaves CurrentTool as it was.
    QTest::newRow("same tool sends nothing")
        << "T2" << TAxisTriple{0, 0, -12.5} << TAxisTriple{} << "T2" << TAxisTriple{0, 0, -12.5}
        << QByteArray("20.000,0.000,5.000") << QByteArray();
    QTest::newRow("empty tool sends nothing")
        << "T2" << TAxisTriple{} << TAxisTriple{} << "" << TAxisTriple{1, 1, 1}
        << QByteArray("0.000,0.000,0.000") << QByteArray();
  }
  void toolOffsetCommand() {
    QFETCH(QString, currentId);
    QFETCH(TAxisTriple, currentOffset);
    QFETCH(TAxisTriple, referenceOffset);
    QFETCH(QString, newId);
    QFETCH(TAxisTriple, newOffset);
    QFETCH(QByteArray, workPos);
    QFETCH(QByteArray, written);
    TSenderRig rig;
    // The status report sets the work position the arithmetic starts from; clearing Written
    // afterwards leaves only what ApplyToolOffset sends.
    rig.Port.Receive("<Idle|WPos:" + workPos + "|FS:0,0>\r\n");
    rig.Port.Written.clear();
    rig.Sender.CurrentTool =
        currentId.isEmpty() ? rig.Sender.NoTool : Tool(currentId, currentOffset);
    rig.Sender.ReferenceTool->Offset = referenceOffset;
    const TCNCToolPtr tool = Tool(newId, newOffset);
    const TCNCToolPtr before = rig.Sender.CurrentTool;
    rig.Sender.ApplyToolOffset(tool);
    QCOMPARE(rig.Port.Written, written);
    if (written.isEmpty()) {
      QCOMPARE(rig.Sender.CurrentTool, before);
    } else {
      QCOMPARE(rig.Sender.CurrentTool, tool);
      // The G92 is queued with the tag "#tooloffset" followed by the tool's ID.
      QCOMPARE(rig.CNC.PendingCommands.back().Tag, QStringLiteral("#tooloffset") + newId);
    }
  }

  void applyToolAtAndSoftResetForgetTheTool() {
    TSenderRig rig;
    rig.Sender.Tools = {Tool("T1", {1, 0, 1})};
    // Index 5 lies past the one-tool table, so the current tool becomes NoTool rather than some
    // other tool.
    rig.Sender.ApplyToolAt(5);
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
    rig.Sender.ApplyToolAt(0);
    QCOMPARE(rig.Sender.CurrentTool->ID, QStringLiteral("T1"));
    // A soft reset drops the current tool back to NoTool.
    rig.Sender.SoftReset();
    QCOMPARE(rig.Sender.CurrentTool, rig.Sender.NoTool);
  }
};

// The tests need no widgets, so a GUI-less application runs them.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"

// The program model: cleaning and tool-line rules, loading, saving, numbering,
// finding lines by tag, and the bounded communication log.
#include <sys/resource.h>
#include <QtTest>
#include <csignal>

#include "gcodesender.h"
#include "gcodewords.h"

namespace {

// A failed open makes QVERIFY mark the running test as failed and return from this helper only, so
// the caller goes on and fails later on whatever the file holds.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// An unopenable file gives an empty array, so a missing or unreadable file shows up as a content
// mismatch in QCOMPARE.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Collects each line's text as stored, not cleaned, in program order, so loads and failed loads
// can be compared to plain string lists.
QStringList Texts(const TGCodeSender& sender) {
  QStringList texts;
  for (const TGCodeLine& line : sender.Lines) texts << line.TextString();
  return texts;
}

}  // namespace

// Checks the program model without a controller: the static cleaning helpers, loading and saving
// through real temporary files, tag lookup, responses, the bounded log, message notification, and
// progress and timing.
class TestProgram : public QObject {
  Q_OBJECT

 private slots:
  // What the controller gets of a line: comments and spaces removed as the
  // controller reads them, "%" lines empty, tool lines without M6.
  void cleaningAndToolLineRules_data() {
    // Four views of one line: the text as written, what StripGCodeLine returns, whether the
    // stripped text counts as a tool line, and what ControllerText would send.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<bool>("toolLine");
    QTest::addColumn<QString>("sent");
    // The sent column defaults to the cleaned text, so only rows where M6 is dropped give a fifth
    // argument; "M06 T2" cleans to "M06T2" but is sent as "T2".
    const auto row = [](const char* name, const char* text, const char* cleaned, bool toolLine,
                        const char* sent = nullptr) {
      QTest::newRow(name) << QString::fromLatin1(text) << QString::fromLatin1(cleaned) << toolLine
                          << QString::fromLatin1(sent ? sent : cleaned);
    };
    row("semicolon comment", "G1 X10 Z-2 ; finish", "G1X10Z-2", false);
    row("words after a comment stay", "G0 X5 (rapid) Z1", "G0X5Z1", false);
    row("two comments", "G1 X1 (a) Y2 (b)Z3", "G1X1Y2Z3", false);
    row("semicolon inside brackets", "G0 X1 (a;b) Z1", "G0X1Z1", false);
    // The semicolon ends the line before the bracket opens, so "(a) Z1" is lost as a whole.
    row("bracket after semicolon", "G0 X1 ; (a) Z1", "G0X1", false);
    // A bracket that never closes swallows the rest of the line, Z1 included.
    row("unclosed bracket", "G0 X1 (open Z1", "G0X1", false);
    row("comment only with T", "(T2 roughing)", "", false);
    row("two spaces", "  ", "", false);
    row("T after semicolon", "G1X1;T5", "G1X1", false);
    row("T inside a comment", "G0 X1 (T4) Z2", "G0X1Z2", false);
    // A T word outside any comment makes a tool line even when a comment comes first.
    row("T after a comment", "(next) T4", "T4", true);
    row("tool change M06 T2", "M06 T2", "M06T2", true, "T2");
    row("tool change T2 M6", "T2 M6 (roughing)", "T2M6", true, "T2");
    row("M6 with a point", "M6.0 T2", "M6.0T2", true, "T2");
    row("lower-case m6 on a tool line", "T3 m06", "T3m06", true, "T3");
    // Only M6 is taken out; M3 and S800 stay, so "T2M3M6S800" goes out as "T2M3S800".
    row("other M words stay", "T2 M3 M6 S800", "T2M3M6S800", true, "T2M3S800");
    // M60 and M6.1 (below) are other codes, so they stay and the sent text equals the cleaned one.
    row("M60 is no M6", "T2 M60", "T2M60", true);
    // A sign and a tab between M and 6 still read as M6, while the tab itself survives cleaning as
    // in "tab stays".
    row("M6 with a sign and a tab", "T2 M+\t6", "T2M+\t6", true, "T2");
    row("M6.1 is no M6", "T2 M6.1", "T2M6.1", true);
    // M6 alone is not a tool line, so nothing is dropped from it.
    row("M6 without a tool word", "M6", "M6", false);
    // A lower-case t does not make a tool line, though a lower-case m06 on a real tool line is
    // dropped.
    row("lower-case t", "g0 x1 t2 m6", "g0x1t2m6", false);
    row("tab stays", "G0\tX1 ", "G0\tX1", false);
    row("percent line", "%", "", false);
    row("percent with a comment", " % (start)", "", false);
    // The percent rule holds only for a line of "%" alone, spaces and comments aside; "%G0" is
    // kept whole.
    row("percent beside words", "%G0", "%G0", false);
  }
  void cleaningAndToolLineRules() {
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QFETCH(bool, toolLine);
    QFETCH(QString, sent);
    TGCodeLine line;
    line.SetText(text);
    QCOMPARE(TGCodeSender::StripGCodeLine(line), cleaned);
    // IsToolLine is given the stripped text, so a T inside a comment never counts.
    QCOMPARE(IsToolLine(StripGCodeText(line.Text)), toolLine);
    QCOMPARE(QString::fromStdString(ControllerText(line.Text)), sent);
    QCOMPARE(line.TextString(), text);  // never cleaned in place
  }

  // The words every reader of the panel sees in a line: the same comments,
  // dropped characters and numbers as the cleaning above.
  void wordsAsTheControllerReadsThem_data() {
    QTest::addColumn<QString>("text");
    // The value is printed by QString::arg, so ".5" shows as 0.5 and "+3" as 3.
    QTest::addColumn<QString>("words");  // "letter=value ...", or "no words" when unreadable
    QTest::newRow("words after a comment") << "G1 (cut) X-2.5 Z.5"
                                           << "G=1 X=-2.5 Z=0.5";
    QTest::newRow("semicolon ends") << "G4 P1 ; G0 X9"
                                    << "G=4 P=1";
    QTest::newRow("small letters and a tab") << "g1\tx+3"
                                             << "G=1 X=3";
    QTest::newRow("block delete dropped") << "/G0 X1"
                                          << "G=0 X=1";
    // A lone "%" parses with no words, which joins to an empty string rather than "no words".
    QTest::newRow("percent mark") << "%"
                                  << "";
    // Any unreadable part makes Parse fail for the whole line, so no partial word list is kept.
    QTest::newRow("letter without a number") << "G1 X"
                                             << "no words";
    QTest::newRow("two points") << "X1.2.3"
                                << "no words";
    QTest::newRow("stray character") << "G1 X1 #"
                                     << "no words";
  }
  void wordsAsTheControllerReadsThem() {
    QFETCH(QString, text);
    QFETCH(QString, words);
    TGCodeWords read;
    const QByteArray bytes = text.toLatin1();
    QStringList found;
    // Parse reads the Latin-1 bytes by pointer and length; Count says how many entries of Words
    // hold letters.
    if (read.Parse({bytes.constData(), size_t(bytes.size())})) {
      for (size_t i = 0; i < read.Count; ++i)
        found << QStringLiteral("%1=%2").arg(QChar(read.Words[i].Letter)).arg(read.Words[i].Value);
    } else {
      found << QStringLiteral("no words");
    }
    QCOMPARE(found.join(u' '), words);
  }

  // CR LF, LF and lone CR all end a line, an empty line between two ends is kept, and a final line
  // end adds no empty line.
  void loadingKeepsEveryPhysicalLine_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");
    const QStringList three{"G0 X1", "", "(end)"};
    QTest::newRow("CR LF") << QByteArray("G0 X1\r\n\r\n(end)\r\n") << three;
    QTest::newRow("LF") << QByteArray("G0 X1\n\n(end)\n") << three;
    QTest::newRow("CR") << QByteArray("G0 X1\r\r(end)\r") << three;
    QTest::newRow("no final line end") << QByteArray("G0 X1\n\n(end)") << three;
    QTest::newRow("empty file") << QByteArray() << QStringList();
    // Bytes above 127 come back as the same Latin-1 characters, with no decoding.
    QTest::newRow("8-bit bytes kept")
        << QByteArray("(\xe4\xe5\xf2\xe0\xeb\xfc)\n")
        << QStringList{QString::fromLatin1("(\xe4\xe5\xf2\xe0\xeb\xfc)")};
  }
  void loadingKeepsEveryPhysicalLine() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.nc");
    WriteFile(path, file);
    TGCodeSender sender;
    // A nonzero current line before the load shows that a successful load resets it to 0.
    sender.CurrentLine = 5;
    QVERIFY(sender.LoadProgram(path));
    QCOMPARE(Texts(sender), lines);
    QCOMPARE(sender.CurrentLine, 0);
    QCOMPARE(sender.FileName, path);
    for (size_t i = 0; i < sender.Lines.size(); ++i) {
      // Each loaded line is numbered with its own index and starts without a response.
      QCOMPARE(sender.Lines[i].NumberText(), QString::number(i));
      QVERIFY(!sender.Lines[i].HasResponse());
    }
  }

  // A line end that falls exactly on the reader's block boundary: a CR at the
  // end of one block and its LF at the start of the next make one line end.
  void lineEndsAcrossReadBlocks() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.nc");
    // 65535 'X' bytes put the CR at byte 65536 and its LF right after; three lines rather than
    // four prove CR and LF counted as one end.
    QByteArray file(65535, 'X');
    file += "\r\nG0\r\nG1";
    WriteFile(path, file);
    TGCodeSender sender;
    QVERIFY(sender.LoadProgram(path));
    QCOMPARE(sender.LineCount(), 3);
    QCOMPARE(sender.Lines[1].TextString(), QStringLiteral("G0"));
    QCOMPARE(sender.Lines[2].TextString(), QStringLiteral("G1"));
  }

  void missingFileChangesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.nc");
    WriteFile(path, "G0 X1\nG0 X2\n");
    TGCodeSender sender;
    QVERIFY(sender.LoadProgram(path));
    sender.CurrentLine = 1;
    // A file that does not exist is a plain false, with no exception and no message, and the old
    // program, position and name stay.
    QVERIFY(!sender.LoadProgram(dir.filePath("missing.nc")));
    QCOMPARE(sender.LineCount(), 2);
    QCOMPARE(sender.CurrentLine, 1);
    QCOMPARE(sender.FileName, path);
    QVERIFY(sender.Messages.Count() == 0);
  }

  void unreadableFileReportsAndKeepsTheProgram() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.nc");
    WriteFile(path, "G0 X1\n");
    TGCodeSender sender;
    QVERIFY(sender.LoadProgram(path));
    bool thrown = false;
    try {
      // A path that exists but cannot be read throws TFileError naming it, unlike the missing
      // file, which only returns false.
      sender.LoadProgram(dir.path());  // a folder exists but cannot be read as a program
    } catch (const TFileError& error) {
      thrown = true;
      QVERIFY(QString::fromStdString(error.what()).contains(dir.path()));
    }
    QVERIFY(thrown);
    QCOMPARE(Texts(sender), QStringList{"G0 X1"});
  }

  // A device never ends: loading one is refused at once with its name.
  void deviceIsRefused() {
    TGCodeSender sender;
    QString message;
    try {
      sender.LoadProgram(QStringLiteral("/dev/zero"));
    } catch (const TFileError& error) {
      message = QString::fromStdString(error.what());
    }
    QCOMPARE(message, QStringLiteral("/dev/zero: is not a regular file"));
    QCOMPARE(sender.LineCount(), 0);
  }

  void savingWritesEditedTextsWithCrLf() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.nc");
    WriteFile(path, "G0 X1\nG1 X2 ; cut\n");
    TGCodeSender sender;
    QVERIFY(sender.LoadProgram(path));
    sender.Lines[0].SetText(QStringLiteral("G0 X0 (home)"));
    sender.Lines[1].SetResponse(QStringLiteral("ok"));
    sender.SaveProgram(path);
    QCOMPARE(ReadFile(path), QByteArray("G0 X0 (home)\r\nG1 X2 ; cut\r\n"));
  }

  // A disk that fills up part-way through the write: the old file stays whole.
  void failedSaveLeavesTheFileAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.nc");
    WriteFile(path, "G0 X1\n");
    TGCodeSender sender;
    QVERIFY(sender.LoadProgram(path));
    // About 2000 lines of 20 bytes each, CR LF included, make roughly 40000 bytes, far past the
    // 4096-byte file size limit set below.
    for (int i = 0; i < 2000; ++i) sender.Lines.emplace_back("G1 X10.000 Z-2.000", i + 1);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    bool thrown = false;
    try {
      sender.SaveProgram(path);
    } catch (const TFileError& error) {
      thrown = QString::fromStdString(error.what()).contains(path);
    }
    // The old limit is restored before any QVERIFY, since a failing check returns at once and
    // would leave later tests under the 4096-byte cap.
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(thrown);
    QCOMPARE(ReadFile(path), QByteArray("G0 X1\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.nc"});  // no leftovers
    QCOMPARE(sender.LineCount(), 2001);
  }

  void findLineByTag_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<qsizetype>("index");
    // Lines 0..4 numbered 0, 1, (inserted, no number), 2, 3: line 3 does not
    // carry its own index.
    QTest::newRow("numbering holds") << "1" << qsizetype(1);
    QTest::newRow("numbering broken: scan") << "2" << qsizetype(3);
    QTest::newRow("last") << "3" << qsizetype(4);
    QTest::newRow("no such number") << "7" << qsizetype(-1);
    // Tags must match the number text exactly, so "01" finds nothing, nor do a sign, a command tag
    // or a number beyond any index.
    QTest::newRow("leading zero") << "01" << qsizetype(-1);
    QTest::newRow("command tag") << "#home" << qsizetype(-1);
    QTest::newRow("sign") << "-1" << qsizetype(-1);
    QTest::newRow("huge") << "99999999999999" << qsizetype(-1);
    // The inserted default line has an empty number, which an empty tag matches.
    QTest::newRow("empty finds the unnumbered line") << "" << qsizetype(2);
  }
  void findLineByTag() {
    QFETCH(QString, tag);
    QFETCH(qsizetype, index);
    TGCodeSender sender;
    for (int i = 0; i < 4; ++i) sender.Lines.emplace_back("G0", i);
    // The default-constructed line at index 2 shifts the lines numbered 2 and 3 to indexes 3 and
    // 4.
    sender.Lines.insert(sender.Lines.begin() + 2, TGCodeLine());
    QCOMPARE(sender.FindLine(tag), index);
    // After renumbering each line carries its index again, so the inserted line becomes "2" and
    // the lookup of "2" lands on index 2.
    sender.RenumberLines();
    QCOMPARE(sender.Lines[2].NumberText(), QStringLiteral("2"));
    QCOMPARE(sender.FindLine(QStringLiteral("2")), qsizetype(2));
  }

  void responseKeepsAnyAnswer() {
    TGCodeLine line("G0");
    QCOMPARE(line.Response(), QString());
    line.SetResponse(QStringLiteral("ok"));
    QVERIFY(line.ResponseIsOk());
    QCOMPARE(line.Response(), QStringLiteral("ok"));
    line.SetResponse(QStringLiteral("error:20"));
    // The copy keeps "error:20" after the original changes, so responses are not shared between
    // copies.
    const TGCodeLine copy = line;
    line.SetResponse(QStringLiteral("ok"));
    QCOMPARE(copy.Response(), QStringLiteral("error:20"));
    QCOMPARE(line.Response(), QStringLiteral("ok"));
  }

  void logKeepsTheNewestEntries() {
    TCommLog log(3);
    QStringList followed;
    log.OnAdd = [&](const QString& text) { followed << text; };
    // With room for three, five adds keep only c, d and e, yet TotalAdded counts all five and
    // OnAdd runs for each, the dropped two included.
    for (const char* entry : {"a", "b", "c", "d", "e"}) log.Add(QString::fromLatin1(entry));
    QCOMPARE(log.Lines(), QStringList({"c", "d", "e"}));
    QCOMPARE(log.Count(), 3);
    QCOMPARE(log.TotalAdded(), 5);
    QCOMPARE(followed.size(), 5);
    log.Clear();
    log.Add(QStringLiteral("f"));
    QCOMPARE(log.Lines(), QStringList({"f"}));
    QCOMPARE(TGCodeSender().Log.Capacity(), 10000);
  }

  void messagesNotifyEveryAppend() {
    TNotifyingStringList messages;
    QStringList seen;
    // OnChange runs after the Add, so Last already returns the new entry; on an empty list Last
    // gives an empty string.
    messages.OnChange = [&] { seen << messages.Last(); };
    QCOMPARE(messages.Last(), QString());
    messages.Add(QStringLiteral("one"));
    messages.Add(QStringLiteral("two"));
    QCOMPARE(seen, QStringList({"one", "two"}));
  }

  void progressAndElapsedTime() {
    TGCodeSender sender;
    QCOMPARE(sender.Progress(), 0.0);
    QCOMPARE(sender.ElapsedTime(), 0);
    for (int i = 0; i < 8; ++i) sender.Lines.emplace_back("G0", i);
    sender.CurrentLine = 2;
    QCOMPARE(sender.Progress(), 25.0);
    sender.StartTime = QDateTime::currentDateTime().addSecs(-10);
    sender.EndTime = sender.StartTime.addSecs(4);
    // The start is 10 s ago and the end 4 s after it, so the idle value is 4 s, or 4000 ms.
    QCOMPARE(sender.ElapsedTime(), 4000);  // idle: the last run's length
    sender.SetStatus(gcsFinish);
    QVERIFY(sender.ElapsedTime() >= 10000);  // the clock keeps running
  }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"

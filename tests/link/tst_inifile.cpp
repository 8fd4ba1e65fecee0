/*
 * Tests TIniFile and TComPortSettings::Read through Qt Test. Each case writes raw bytes to a fresh
 * file in a temporary directory and builds a TIniFile on that path. It then checks reads, writes,
 * or the exact bytes left on disk against expected values. Data-driven cases pair a *_data slot
 * that fills named columns with a slot of the same base name that fetches them with QFETCH. The
 * cases show that a TIniFile holds the file in memory from construction and touches the disk only
 * in UpdateFile. Case-insensitive section and key matching must keep every untouched byte of the
 * file as it was.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "inifile.h"
#include "serialcomport.h"

// The test object holds the temporary directory and file counter that every case shares, so file
// names must never repeat across rows or slots.
class TestIniFile : public QObject {
  Q_OBJECT

  QTemporaryDir Dir;
  // Counts the files made so far; Write pre-increments it, so the first file is velmora1.ini, the
  // second velmora2.ini, and so on.
  int Count = 0;

  // Returns a fresh path for each call; a null QByteArray (as from QByteArray()) leaves no file at
  // all, while an empty but non-null array would still create an empty file.
  QString Write(const QByteArray& content) {
    const QString path = Dir.filePath(QStringLiteral("velmora%1.ini").arg(++Count));
    // Rows that must start without a file pass QByteArray(), and this early return keeps the path
    // free.
    if (content.isNull()) return path;  // no file at all
    QFile file(path);
    // qFatal aborts the whole test run, since no later check means anything without its input
    // file.
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the test file");
    file.write(content);
    // The QFile closes when it goes out of scope, so the bytes are on disk before the path is
    // handed to TIniFile.
    return path;
  }
  // Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
  // expected non-empty content.
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  // kind: s (ReadString), i (ReadInteger), b (ReadBool, "1"/"0").
  void read_data() {
    // The def and expected columns are strings for every kind; read converts them to int or bool
    // according to kind.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<char>("kind");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");
    // Section names match without regard to case: "ComPort" finds "[COMPORT]".
    QTest::newRow("section in capitals") << QByteArray("[COMPORT]\nPort=COM7\n") << "ComPort"
                                         << "Port" << 's' << "COM4"
                                         << "COM7";
    QTest::newRow("key in capitals") << QByteArray("[ComPort]\nPORT=COM7\n") << "ComPort"
                                     << "port" << 's' << "COM4"
                                     << "COM7";
    // Spaces around the key and value are dropped, and so is the CR of a CRLF break, leaving "some
    // value".
    QTest::newRow("value trimmed") << QByteArray("[A]\n  Key = some value  \r\n") << "A"
                                   << "Key" << 's' << ""
                                   << "some value";
    QTest::newRow("missing key") << QByteArray("[A]\nOther=1\n") << "A"
                                 << "Key" << 's' << "dflt"
                                 << "dflt";
    QTest::newRow("missing section") << QByteArray("[B]\nKey=1\n") << "A"
                                     << "Key" << 's' << "dflt"
                                     << "dflt";
    QTest::newRow("missing file") << QByteArray() << "A"
                                  << "Key" << 's' << "dflt"
                                  << "dflt";
    // A key above the first header belongs to no section, so section A does not see it.
    QTest::newRow("key before any section") << QByteArray("Key=1\n[A]\n") << "A"
                                            << "Key" << 's' << "d"
                                            << "d";
    QTest::newRow("comment line") << QByteArray("[A]\n;Key=1\n") << "A"
                                  << "Key" << 's' << "d"
                                  << "d";
    // An empty value is still a value found, so the default "d" is not used.
    QTest::newRow("empty value") << QByteArray("[A]\nKey=\n") << "A"
                                 << "Key" << 's' << "d"
                                 << "";
    // Two headers that differ only in case name the same section: K is taken from the first, but a
    // key held only by the second is still found.
    QTest::newRow("first of two same sections") << QByteArray("[A]\nK=1\n[a]\nK=2\n") << "A"
                                                << "K" << 's' << ""
                                                << "1";
    QTest::newRow("key in second same section") << QByteArray("[A]\nX=1\n[a]\nK=2\n") << "A"
                                                << "K" << 's' << ""
                                                << "2";
    QTest::newRow("decimal") << QByteArray("[A]\nK=42\n") << "A"
                             << "K" << 'i' << "7"
                             << "42";
    QTest::newRow("negative") << QByteArray("[A]\nK=-5\n") << "A"
                              << "K" << 'i' << "7"
                              << "-5";
    QTest::newRow("hex 0x") << QByteArray("[A]\nK=0x1F\n") << "A"
                            << "K" << 'i' << "7"
                            << "31";
    QTest::newRow("hex 0X lower digits") << QByteArray("[A]\nK=0X1f\n") << "A"
                                         << "K" << 'i' << "7"
                                         << "31";
    QTest::newRow("hex dollar") << QByteArray("[A]\nK=$FF\n") << "A"
                                << "K" << 'i' << "7"
                                << "255";
    // The 32-bit pattern of all ones is read back as the signed int -1.
    QTest::newRow("hex full width") << QByteArray("[A]\nK=0xFFFFFFFF\n") << "A"
                                    << "K" << 'i' << "7"
                                    << "-1";
    // The whole value must parse; a trailing "a" makes the read return the default 7.
    QTest::newRow("not an integer") << QByteArray("[A]\nK=12a\n") << "A"
                                    << "K" << 'i' << "7"
                                    << "7";
    QTest::newRow("thousands separator") << QByteArray("[A]\nK=115,200\n") << "A"
                                         << "K" << 'i' << "7"
                                         << "7";
    // 4294967296 is one past the largest 32-bit value, so it is refused rather than wrapped.
    QTest::newRow("decimal too large") << QByteArray("[A]\nK=4294967296\n") << "A"
                                       << "K" << 'i' << "7"
                                       << "7";
    QTest::newRow("empty integer") << QByteArray("[A]\nK=\n") << "A"
                                   << "K" << 'i' << "7"
                                   << "7";
    QTest::newRow("bad hex") << QByteArray("[A]\nK=0xG\n") << "A"
                             << "K" << 'i' << "7"
                             << "7";
    // Booleans are read as integers: 0 is false and any other integer is true, while words such as
    // "yes" or "true" fail to parse and give the default.
    QTest::newRow("yes is 1") << QByteArray("[A]\nK=1\n") << "A"
                              << "K" << 'b' << "0"
                              << "1";
    QTest::newRow("no is 0") << QByteArray("[A]\nK=0\n") << "A"
                             << "K" << 'b' << "1"
                             << "0";
    QTest::newRow("any other integer is yes") << QByteArray("[A]\nK=7\n") << "A"
                                              << "K" << 'b' << "0"
                                              << "1";
    QTest::newRow("word gives default yes") << QByteArray("[A]\nK=yes\n") << "A"
                                            << "K" << 'b' << "1"
                                            << "1";
    QTest::newRow("word gives default no") << QByteArray("[A]\nK=true\n") << "A"
                                           << "K" << 'b' << "0"
                                           << "0";
    QTest::newRow("missing bool") << QByteArray("[A]\n") << "A"
                                  << "K" << 'b' << "1"
                                  << "1";
  }
  void read() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(char, kind);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    // The TIniFile is const, so these rows also check that every read is callable on a const
    // object.
    const TIniFile ini(Write(content));
    switch (kind) {
      case 's':
        QCOMPARE(ini.ReadString(section, key, def), expected);
        break;
      case 'i':
        // For the integer rows, def "7" becomes 7 and expected "-5" becomes -5 before the
        // comparison.
        QCOMPARE(ini.ReadInteger(section, key, def.toInt()), expected.toInt());
        break;
      default:
        QCOMPARE(ini.ReadBool(section, key, def == "1"), expected == "1");
    }
  }

  // Reading from a path with no file must give the defaults and must not create the file.
  void readNeverCreates() {
    const QString path = Write(QByteArray());
    const TIniFile ini(path);
    QCOMPARE(ini.ReadString("Main", "Theme", ""), QString());
    QCOMPARE(ini.ReadInteger("Main", "StatusBlend", 255), 255);
    QVERIFY(!ini.ValueExists("Main", "Theme"));
    QVERIFY(!QFile::exists(path));
  }

  // Each row compares the whole file after one write, so untouched lines, comments, blank lines
  // and each line's own break must come back byte for byte.
  void write_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("replace keeps every other line")
        << QByteArray(
               "; installed by hand\r\n[Main]\r\nTheme=Old\r\n\r\n[Other]\r\nX = 1 ; note\r\n")
        << "MAIN"
        << "theme"
        << "New Skin"
        << QByteArray(
               "; installed by hand\r\n[Main]\r\nTheme=New Skin\r\n\r\n[Other]\r\nX = 1 ; "
               "note\r\n");
    // A new key goes after the last key of its section and ahead of the blank line that parts it
    // from the next header.
    QTest::newRow("add to section above its blank line")
        << QByteArray("[ComPort]\nPort=COM7\nBaudRate=115200\n\n[Main]\nA=1\n") << "COMPORT"
        << "GRBLComPort"
        << "COM7"
        << QByteArray("[ComPort]\nPort=COM7\nBaudRate=115200\nGRBLComPort=COM7\n\n[Main]\nA=1\n");
    // When the file lacks a final break, an LF is added before the new section header.
    QTest::newRow("add section to a file without final break")
        << QByteArray("[Main]\nA=1") << "Jog"
        << "JogFeedPercent"
        << "50" << QByteArray("[Main]\nA=1\n[Jog]\nJogFeedPercent=50\n");
    // A file made from nothing uses LF breaks.
    QTest::newRow("new file") << QByteArray() << "Terminal"
                              << "Left"
                              << "10" << QByteArray("[Terminal]\nLeft=10\n");
    QTest::newRow("empty section header only") << QByteArray("[Main]") << "Main"
                                               << "A"
                                               << "1" << QByteArray("[Main]\nA=1\n");
    // Replacing a value keeps the key's indent, spelling and the blank before "="; only the text
    // after "=" is rewritten, with no leading blank, giving "  Key =2".
    QTest::newRow("indented key keeps its spelling") << QByteArray("[A]\n  Key = 1\n") << "a"
                                                     << "KEY"
                                                     << "2" << QByteArray("[A]\n  Key =2\n");
    // The first line break of the file is a lone CR; the blank line after
    // the section ends in LF. The added key must not take a CR that would
    // join that LF into one break and swallow the blank line.
    QTest::newRow("mixed line breaks keep the blank line")
        << QByteArray("; top\r[Main]\r\nA=1\r\n\n[Jog]\nX=2\n") << "Main"
        << "B"
        << "3" << QByteArray("; top\r[Main]\r\nA=1\r\nB=3\r\n\n[Jog]\nX=2\n");
    // The expected bytes show the added key taking the CRLF of the line above it, not the lone CR
    // that ends the header line.
    QTest::newRow("added before an empty LF line in a CR file")
        << QByteArray("[Main]\rTheme=Dark\r\n\n[Jog]\r") << "Main"
        << "K"
        << "1" << QByteArray("[Main]\rTheme=Dark\r\nK=1\r\n\n[Jog]\r");
    // Blanks around the section and key names are dropped both for matching and for the text
    // written.
    QTest::newRow("names with blanks around") << QByteArray("[Terminal]\nTop=0\n") << " Terminal "
                                              << " Left "
                                              << "5" << QByteArray("[Terminal]\nTop=0\nLeft=5\n");
    QTest::newRow("empty value") << QByteArray("[A]\nK=1\n") << "A"
                                 << "K"
                                 << "" << QByteArray("[A]\nK=\n");
  }
  // Three checks follow the write: the bytes on disk, the same object read again, and a fresh
  // object made from the file, so memory and file must agree.
  void write() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    const QString path = Write(content);
    TIniFile ini(path);
    ini.WriteString(section, key, value);
    ini.UpdateFile();
    QCOMPARE(Read(path), expected);
    QCOMPARE(ini.ReadString(section, key, "missing"), value);
    QCOMPARE(TIniFile(path).ReadString(section, key, "missing"), value);
  }

  // Integers are written in decimal and booleans as 1 or 0, and keys added to a new section appear
  // in the order of the calls.
  void writeNumbersRoundTrip() {
    TIniFile ini(Write(QByteArray()));
    ini.WriteInteger("Terminal", "Left", -3);
    ini.WriteBool("Terminal", "Visible", true);
    ini.WriteBool("Terminal", "ShowState", false);
    ini.UpdateFile();
    QCOMPARE(Read(ini.FileName()), QByteArray("[Terminal]\nLeft=-3\nVisible=1\nShowState=0\n"));
    QCOMPARE(ini.ReadInteger("terminal", "left", 0), -3);
    QVERIFY(ini.ReadBool("Terminal", "Visible", false));
    QVERIFY(!ini.ReadBool("Terminal", "ShowState", true));
  }

  // The parent folder does not exist, so UpdateFile cannot create the file and must throw a
  // TFileError that carries the path both in FileName and in what().
  void writeFailureNamesFile() {
    const QString path = Dir.filePath("missing-folder/velmora.ini");
    TIniFile ini(path);
    ini.WriteString("Main", "Theme", "x");
    try {
      ini.UpdateFile();
      // Only reached if UpdateFile returns without throwing.
      QFAIL("no error");
    } catch (const TFileError& error) {
      QCOMPARE(error.FileName, path);
      QVERIFY(QString::fromUtf8(error.what()).contains(path));
    }
  }

  // The file is read when the object is made and written only by
  // UpdateFile, once for any number of changes.
  void readOnceWriteOnce() {
    const QString path = Write("; kept\n[Main]\nTheme=Dark\n[Jog]\nJogFeedPercent=20\n");
    TIniFile ini(path);
    // Removing the file right after construction proves that the reads and writes below work on
    // the copy held in memory.
    QVERIFY(QFile::remove(path));
    QCOMPARE(ini.ReadString("Main", "Theme", {}), QStringLiteral("Dark"));
    ini.WriteInteger("Jog", "JogFeedPercent", 30);
    ini.WriteString("Main", "CurrentFolder", "/srv/jobs/");
    ini.WriteBool("Terminal", "Visible", true);
    QVERIFY(!QFile::exists(path));
    // Writes mark the object modified but leave the disk alone until UpdateFile.
    QVERIFY(ini.Modified());
    ini.UpdateFile();
    // CurrentFolder lands directly before "[Jog]" because [Main] has no blank line after it, and
    // [Terminal] is appended at the end.
    QCOMPARE(Read(path), QByteArray("; kept\n[Main]\nTheme=Dark\nCurrentFolder=/srv/jobs/\n[Jog]\n"
                                    "JogFeedPercent=30\n[Terminal]\nVisible=1\n"));
    // Nothing changed since: nothing is written.
    QVERIFY(QFile::remove(path));
    // 30 is the value already held, so this write leaves nothing to save and UpdateFile skips
    // writing, which is why the removed file stays absent.
    ini.WriteInteger("Jog", "JogFeedPercent", 30);
    ini.UpdateFile();
    QVERIFY(!QFile::exists(path));
  }

  // Keys added in the middle of the file move the lines after them; every
  // key is still found where it is, in memory and in the file written.
  void keysFoundAfterLinesAdded() {
    // [A] and [a] name one section, so the writes below trace as follows: N1 goes under the first
    // [A], Z is replaced where it stands in [a], Y is replaced in [B], and [C] is appended.
    const QString path = Write("[A]\nX=1\n\n[B]\nY=2\n[a]\nZ=3\n");
    TIniFile ini(path);
    ini.WriteString("a", "N1", "4");
    ini.WriteString("B", "N2", "5");
    ini.WriteString("A", "Z", "6");
    ini.WriteString("C", "N3", "7");
    ini.WriteString("b", "Y", "8");
    ini.UpdateFile();
    QCOMPARE(Read(path), QByteArray("[A]\nX=1\nN1=4\n\n[B]\nY=8\nN2=5\n[a]\nZ=6\n[C]\nN3=7\n"));
    const TIniFile again(path);
    // The cast gives both list items one pointer type so the braced list can be deduced; each
    // check then runs on the edited object and on one reloaded from disk.
    for (const TIniFile* file : {static_cast<const TIniFile*>(&ini), &again}) {
      QCOMPARE(file->ReadString("A", "X", {}), QStringLiteral("1"));
      QCOMPARE(file->ReadString("A", "N1", {}), QStringLiteral("4"));
      QCOMPARE(file->ReadString("B", "Y", {}), QStringLiteral("8"));
      QCOMPARE(file->ReadString("B", "N2", {}), QStringLiteral("5"));
      QCOMPARE(file->ReadString("A", "Z", {}), QStringLiteral("6"));
      QCOMPARE(file->ReadString("c", "n3", {}), QStringLiteral("7"));
      // X exists in A but not in B, so lookups must stay within their own section.
      QVERIFY(!file->ValueExists("B", "X"));
    }
  }

  // A file that is there but cannot be read is never written over: what it
  // holds would be lost.
  void unreadableFileIsNotWrittenOver() {
    // A directory at the path exists but cannot be read as a file.
    const QString path = Dir.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir(Dir.path()).mkdir(QStringLiteral("folder.ini")));
    TIniFile ini(path);
    // The failed read gives the default.
    QCOMPARE(ini.ReadString("Main", "Theme", "default"), QStringLiteral("default"));
    try {
      // The refusal comes from WriteString itself, not from UpdateFile, so nothing is marked
      // modified and the directory is left as it is.
      ini.WriteString("Main", "Theme", "x");
      QFAIL("no error");
    } catch (const TFileError& error) {
      QCOMPARE(error.FileName, path);
    }
    QVERIFY(!ini.Modified());
    QVERIFY(QFileInfo(path).isDir());
  }

  // A line break in a value would add lines of its own to the file.
  void writeRefusesLineBreaks_data() {
    // Each row is refused: a value with a break would add lines of its own, a key holding "="
    // would read back as key "A" with value "B=1", and an empty key leaves nothing before "=".
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("value") << "CurrentFolder"
                           << "/home/a\n[ComPort]\nPort=/dev/x";
    QTest::newRow("key with equals") << "A=B"
                                     << "1";
    QTest::newRow("empty key") << ""
                               << "1";
  }
  void writeRefusesLineBreaks() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray content = "[Main]\nA=1\n";
    const QString path = Write(content);
    TIniFile ini(path);
    // The refused write must throw, leave Modified false, and let UpdateFile leave the file
    // byte-identical to content.
    QVERIFY_THROWS_EXCEPTION(TFileError, ini.WriteString("Main", key, value));
    QVERIFY(!ini.Modified());
    ini.UpdateFile();
    QCOMPARE(Read(path), content);
  }

  void comPortSettings_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flow");
    // The enum values are kept as int because the columns are int, which lets rows mix them with
    // int(...) casts.
    const int n = QSerialPort::NoParity, one = QSerialPort::OneStop,
              none = QSerialPort::NoFlowControl;
    // With no file, every setting takes its default: COM4, 115200, 8 data bits, no parity, one
    // stop bit, no flow control.
    QTest::newRow("no file") << QByteArray() << "COM4" << 115200 << 8 << n << one << none;
    QTest::newRow("section in capitals") << QByteArray("[COMPORT]\nPort=/dev/ttyUSB0\n")
                                         << "/dev/ttyUSB0" << 115200 << 8 << n << one << none;
    QTest::newRow("listed rate") << QByteArray("[ComPort]\nBaudRate=57600\n") << "COM4" << 57600
                                 << 8 << n << one << none;
    // 14400 is kept as given.
    QTest::newRow("odd listed rate")
        << QByteArray("[ComPort]\nBaudRate=14400\n") << "COM4" << 14400 << 8 << n << one << none;
    // A BaudRate that is present but not usable falls back to 9600, not to the 115200 used when
    // the key is absent.
    QTest::newRow("thousands separator")
        << QByteArray("[ComPort]\nBaudRate=115,200\n") << "COM4" << 9600 << 8 << n << one << none;
    QTest::newRow("unlisted rate")
        << QByteArray("[ComPort]\nBaudRate=250000\n") << "COM4" << 9600 << 8 << n << one << none;
    // "custom" matches in any case, as the "Custom" row shows, and only then is CustomBaudRate
    // read; without it the rate is 9600.
    QTest::newRow("custom rate") << QByteArray(
                                        "[ComPort]\nBaudRate=custom\nCustomBaudRate=250000\n")
                                 << "COM4" << 250000 << 8 << n << one << none;
    QTest::newRow("custom without rate")
        << QByteArray("[ComPort]\nBaudRate=Custom\n") << "COM4" << 9600 << 8 << n << one << none;
    // CustomBaudRate is ignored unless BaudRate says custom.
    QTest::newRow("custom rate only with Custom")
        << QByteArray("[ComPort]\nBaudRate=38400\nCustomBaudRate=250000\n") << "COM4" << 38400 << 8
        << n << one << none;
    QTest::newRow("7 data bits, even parity, 2 stop bits")
        << QByteArray("[ComPort]\nDataBits=7\nParity=Even\nStopBits=2\n") << "COM4" << 115200 << 7
        << int(QSerialPort::EvenParity) << int(QSerialPort::TwoStop) << none;
    // StopBits takes the text "1.5", and Parity names match in any case ("odd").
    QTest::newRow("one and a half stop bits")
        << QByteArray("[ComPort]\nStopBits=1.5\nParity=odd\n") << "COM4" << 115200 << 8
        << int(QSerialPort::OddParity) << int(QSerialPort::OneAndHalfStop) << none;
    // Each unknown value falls back to its own default, independently of the others.
    QTest::newRow("unknown values fall back")
        << QByteArray("[ComPort]\nDataBits=9\nParity=Weird\nStopBits=3\nFlowControl=xyz\n")
        << "COM4" << 115200 << 8 << n << one << none;
    QTest::newRow("hardware flow")
        << QByteArray("[ComPort]\nFlowControl=Hardware\nParity=Mark\n") << "COM4" << 115200 << 8
        << int(QSerialPort::MarkParity) << one << int(QSerialPort::HardwareControl);
    QTest::newRow("software flow")
        << QByteArray("[ComPort]\nFlowControl=Software\nParity=Space\n") << "COM4" << 115200 << 8
        << int(QSerialPort::SpaceParity) << one << int(QSerialPort::SoftwareControl);
    // FlowControl=Custom is stored as given, but QtFlowControl maps it to
    // QSerialPort::NoFlowControl.
    QTest::newRow("custom flow keeps none") << QByteArray("[ComPort]\nFlowControl=Custom\n")
                                            << "COM4" << 115200 << 8 << n << one << none;
  }
  void comPortSettings() {
    QFETCH(QByteArray, content);
    QFETCH(QString, port);
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(int, flow);
    // The settings are built from a temporary TIniFile, so Read must take everything it needs from
    // the file during this one call.
    const TComPortSettings s = TComPortSettings::Read(TIniFile(Write(content)));
    QCOMPARE(s.Port, port);
    QCOMPARE(s.BaudRate, baud);
    QCOMPARE(int(s.DataBits), dataBits);
    QCOMPARE(int(s.Parity), parity);
    QCOMPARE(int(s.StopBits), stopBits);
    QCOMPARE(int(s.QtFlowControl()), flow);
  }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, and the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"

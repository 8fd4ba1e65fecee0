/*
 * Reads the files under the folder named by VELMORA_ASSETS_DIR and checks each one against the
 * line format the panel parses, with one private slot per kind of file. Helpers in the anonymous
 * namespace do the shared work: ReadAsset loads a whole file, Lines splits it and IsDecimal judges
 * number fields. ReadLayouts turns a keyboard file into TLayout records, which Labels and
 * VerifyNoOverlap then inspect. Helpers that use QVERIFY2 return only from themselves on failure,
 * so each calling slot checks QTest::currentTestFailed() before it goes on.
 */
#include <QDir>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The installation data in assets/ checked against the formats the panel
// reads: settings descriptions, catalogs, tool table, keyboard layouts and
// the example program.

namespace {

QString AssetPath(const QString& name) {
  return QDir(QStringLiteral(VELMORA_ASSETS_DIR)).filePath(name);
}

QByteArray ReadAsset(const QString& name) {
  QFile file(AssetPath(name));
  // A missing or unreadable file yields an empty array, which callers then meet as an empty list
  // of lines or as a failed non-empty check.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Lines split at LF; the line break after the last line makes no extra line.
QList<QByteArray> Lines(const QByteArray& data) {
  QList<QByteArray> lines = data.split('\n');
  // Empty input splits into one empty element, which this also drops, so an empty file gives no
  // lines at all.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool IsDecimal(const QByteArray& text) {
  // Anchored, so the whole field must be digits with no sign, spaces or leading zero: "0" and "15"
  // match, while "07", "+3" and "" do not.
  static const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]*)$"));
  return decimal.match(QString::fromLatin1(text)).hasMatch();
}

// One key of an on-screen layout: its label text, its left grid column and its row, and how many
// columns it spans.
struct TKey {
  QByteArray label;
  int column, row, width;
};

// One level of a layout file: the language and shift numbers from its Layout line as written, and
// the keys listed under it until the next Layout line.
struct TLayout {
  QByteArray language, shift;
  QList<TKey> keys;
};

// Layout file as the on-screen keyboard reads it; fails the test on any line
// that breaks the format (callers check QTest::currentTestFailed()).
void ReadLayouts(const QString& name, int columns, int rows, QList<TLayout>& layouts) {
  const QByteArray data = ReadAsset(name);
  QVERIFY2(!data.isEmpty(), qPrintable(name));
  // Each line is either a header, Layout|language|shift, which starts a new TLayout, or a key,
  // label|column|row|width, which is added to the most recent one.
  for (const QByteArray& line : Lines(data)) {
    const QList<QByteArray> fields = line.split('|');
    const QString where = QStringLiteral("%1: '%2'").arg(name, QString::fromLatin1(line));
    // split always returns at least one element, so fields[0] exists even for an empty line; an
    // empty line then fails the non-empty label check below.
    if (fields[0] == "Layout") {
      QVERIFY2(fields.size() >= 3 && IsDecimal(fields[1]) && IsDecimal(fields[2]),
               qPrintable(where));
      QVERIFY2(fields[1].toInt() <= 15, qPrintable(where));
      layouts.append({fields[1], fields[2], {}});
      continue;
    }
    // A key line before any Layout line has no level to belong to.
    QVERIFY2(!layouts.isEmpty(), qPrintable(where));
    QVERIFY2(!fields[0].isEmpty() && !fields[0].contains('\r'), qPrintable(where));
    QVERIFY2(
        fields.size() >= 4 && IsDecimal(fields[1]) && IsDecimal(fields[2]) && IsDecimal(fields[3]),
        qPrintable(where));
    const TKey key{fields[0], fields[1].toInt(), fields[2].toInt(), fields[3].toInt()};
    // The key must fit the grid: on an 11-column keyboard a key at column 9 may be 1 or 2 wide (9
    // + 2 = 11) but not 3, and its row must be below the row count.
    QVERIFY2(key.width >= 1 && key.column + key.width <= columns && key.row < rows,
             qPrintable(where));
    layouts.last().keys.append(key);
  }
}

// Duplicate labels collapse into one entry, so callers can test only whether a key is present, not
// how often it appears.
QSet<QByteArray> Labels(const TLayout& layout) {
  QSet<QByteArray> labels;
  for (const TKey& key : layout.keys) labels.insert(key.label);
  return labels;
}

// Cells already taken on the level are kept as (column, row) pairs; a key at column 2 with width 3
// takes columns 2, 3 and 4, so a later key starting at column 4 in the same row fails under its
// own label.
void VerifyNoOverlap(const TLayout& layout) {
  QSet<QPair<int, int>> cells;
  for (const TKey& key : layout.keys)
    for (int c = key.column; c < key.column + key.width; ++c) {
      QVERIFY2(!cells.contains({c, key.row}), key.label.constData());
      cells.insert({c, key.row});
    }
}

// Maps each tool id (the first field) to the line's fields, for the example-program test to look
// up T words in. chopped(1) drops each line's last byte, which is the CR that the table's CRLF
// endings leave after splitting at LF; a later line with the same id replaces an earlier one.
QMap<QByteArray, QList<QByteArray>> ToolLines() {
  QMap<QByteArray, QList<QByteArray>> tools;
  QByteArray data = ReadAsset(QStringLiteral("grbl_tools.txt"));
  for (const QByteArray& line : data.split('\n'))
    if (!line.isEmpty()) tools.insert(line.split('|')[0], line.chopped(1).split('|'));
  return tools;
}

}  // namespace

class TestDataFiles : public QObject {
  Q_OBJECT

 private slots:
  void settingsDescribeEveryFirmwareSetting();
  void catalogsHoldEveryCode_data();
  void catalogsHoldEveryCode();
  void toolTableKeepsItsFormatAndPictures();
  void textKeyboardHasBothLanguagesAndAllKeys();
  void numericPadHasTheKeysTheDialogExpects();
  void exampleProgramUsesKnownToolsInsideTheTravel();
};

void TestDataFiles::settingsDescribeEveryFirmwareSetting() {
  const QList<QByteArray> lines = Lines(ReadAsset(QStringLiteral("grbl_settings.txt")));
  // The settings file must list exactly these setting numbers, in this order, one per line: the 22
  // general ones, then 100..102, 110..112, 120..122 and 130..132, 34 lines in all.
  QList<int> numbers;
  for (int n : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32})
    numbers << n;
  for (int base : {100, 110, 120, 130})
    for (int axis = 0; axis < 3; ++axis) numbers << base + axis;
  QCOMPARE(lines.size(), numbers.size());
  const QSet<int> masks{2, 3, 10, 23}, booleans{4, 5, 6, 13, 20, 21, 22, 32};
  for (int i = 0; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].split('|');
    const QByteArray where = lines[i];
    // No CR is allowed anywhere, so this file must use LF endings.
    QVERIFY2(fields.size() == 5 && !lines[i].contains('\r'), where.constData());
    QCOMPARE(fields[0].toInt(), numbers[i]);
    // toInt alone would accept "03" as setting 3; IsDecimal also rejects it.
    QVERIFY2(IsDecimal(fields[0]) && !fields[1].isEmpty(), where.constData());
    QVERIFY2(fields[4].isEmpty(), where.constData());  // the controller gives the values
    // A mask must offer exactly eight comma-separated bit names (empty entries are allowed), and
    // any setting that is neither a mask nor a boolean needs a type other than those two.
    if (masks.contains(numbers[i])) {
      QCOMPARE(fields[2], QByteArray("mask"));
      QCOMPARE(fields[3].split(',').size(), 8);
    } else if (booleans.contains(numbers[i])) {
      QCOMPARE(fields[2], QByteArray("boolean"));
    } else {
      QVERIFY2(!fields[2].isEmpty() && fields[2] != "mask" && fields[2] != "boolean",
               where.constData());
    }
  }
  // Axis masks name bit 0 X, bit 1 Y, bit 2 Z; the highest bit comes first.
  QVERIFY(lines[2].endsWith("|,,,,,Z,Y,X|"));
}

void TestDataFiles::catalogsHoldEveryCode_data() {
  // Each catalog file is paired with the codes it must list, in order, after its header line:
  // error codes 1..38 without 18 and 19 (36 codes), alarms 1..10, and options as single characters
  // taken from a space-separated string.
  QTest::addColumn<QString>("file");
  QTest::addColumn<QStringList>("codes");
  QStringList errors, alarms;
  for (int code = 1; code <= 38; ++code)
    if (code != 18 && code != 19) errors << QString::number(code);
  for (int code = 1; code <= 10; ++code) alarms << QString::number(code);
  const QStringList options =
      QStringLiteral("V N M C P Z H T A D 0 S R + 2 * $ # I E W L").split(' ');
  QTest::newRow("errors") << "grbl_error.txt" << errors;
  QTest::newRow("alarms") << "grbl_alarm.txt" << alarms;
  QTest::newRow("options") << "grbl_opt.txt" << options;
}

void TestDataFiles::catalogsHoldEveryCode() {
  QFETCH(QString, file);
  QFETCH(QStringList, codes);
  const QList<QByteArray> lines = Lines(ReadAsset(file));
  QVERIFY(!lines.isEmpty());
  QVERIFY(lines[0].contains('|'));  // header
  QStringList found;
  // Every line after the header must be code|text, with a non-empty text that has no surrounding
  // whitespace; comparing the whole collected list catches missing, extra, duplicated and
  // reordered codes at once.
  for (const QByteArray& line : lines.mid(1)) {
    const QList<QByteArray> fields = line.split('|');
    QVERIFY2(fields.size() == 2 && !fields[1].isEmpty(), line.constData());
    QVERIFY2(fields[1].trimmed() == fields[1] && !line.contains('\r'), line.constData());
    found << QString::fromLatin1(fields[0]);
  }
  QCOMPARE(found, codes);
}

void TestDataFiles::toolTableKeepsItsFormatAndPictures() {
  const QByteArray data = ReadAsset(QStringLiteral("grbl_tools.txt"));
  // Unlike the settings and catalog files, the tool table must keep CRLF endings, including after
  // the last line; equal counts of LF and CRLF mean there is no bare LF.
  QVERIFY(data.endsWith("\r\n"));
  QCOMPARE(data.count('\n'), data.count("\r\n"));
  // Removing the final CRLF before splitting stops the last line from producing an empty entry;
  // the chop below then removes each remaining CR.
  const QList<QByteArray> lines = data.chopped(2).split('\n');
  QSet<QByteArray> ids;
  for (QByteArray line : lines) {
    line.chop(line.endsWith('\r') ? 1 : 0);
    const QList<QByteArray> fields = line.split('|');
    QVERIFY2(fields.size() == 4, line.constData());
    ids.insert(fields[0]);
    const QList<QByteArray> offsets = fields[2].split(',');
    QCOMPARE(offsets.size(), 3);
    for (const QByteArray& number : offsets) {
      bool ok = false;
      const double value = number.toDouble(&ok);
      QVERIFY2(ok, line.constData());
      // The value must round-trip through three decimals: "12.500" passes, while "12.5" reads fine
      // but prints back as "12.500" and fails.
      QCOMPARE(QByteArray::number(value, 'f', 3), number);  // written as %.3f
    }
    // Joining VELMORA_ASSETS_DIR and "/toolpic" by literal concatenation requires the macro to be
    // a string literal; the fourth field names a JPEG file there, which must decode to 200 by 150.
    QImageReader picture(QDir(QStringLiteral(VELMORA_ASSETS_DIR "/toolpic"))
                             .filePath(QString::fromLatin1(fields[3])));
    QCOMPARE(picture.format(), QByteArray("jpeg"));
    QCOMPARE(picture.read().size(), QSize(200, 150));
  }
  QVERIFY(ids.contains("TBS"));
  // Every id goes into a set, so equal sizes mean no tool id repeats.
  QCOMPARE(ids.size(), lines.size());
}

void TestDataFiles::textKeyboardHasBothLanguagesAndAllKeys() {
  QList<TLayout> layouts;
  ReadLayouts(QStringLiteral("kbdlayout.txt"), 11, 5, layouts);
  if (QTest::currentTestFailed()) return;
  QList<QPair<QByteArray, QByteArray>> pairs;
  for (const TLayout& layout : layouts) {
    pairs.append({layout.language, layout.shift});
    VerifyNoOverlap(layout);
    // VerifyNoOverlap's own QVERIFY2 leaves only the helper, so the slot must stop here itself.
    if (QTest::currentTestFailed()) return;
    const QSet<QByteArray> labels = Labels(layout);
    for (const char* needed : {"Space", "<=", "Enter", "Shift", "Language"})
      QVERIFY2(labels.contains(needed), needed);
    // Any one of these three labels satisfies the cancel-key requirement.
    QVERIFY(labels.contains("Cancel") || labels.contains("Esc") || labels.contains(" X "));
  }
  // Exactly four levels in this order; passing this comparison also guarantees that indices 2 and
  // 3, used below, exist.
  const QList<QPair<QByteArray, QByteArray>> expected{
      {"0", "0"}, {"0", "1"}, {"1", "0"}, {"1", "1"}};
  QCOMPARE(pairs, expected);
  // Russian letters are Windows-1251 bytes: capitals 0xC0..0xDF, small
  // letters 0xE0..0xFF, with Yo at 0xA8 and 0xB8.
  const QSet<QByteArray> capitals = Labels(layouts[2]), small = Labels(layouts[3]);
  for (int byte = 0xC0; byte <= 0xDF; ++byte) QVERIFY(capitals.contains(QByteArray(1, char(byte))));
  for (int byte = 0xE0; byte <= 0xFF; ++byte) QVERIFY(small.contains(QByteArray(1, char(byte))));
  QVERIFY(capitals.contains(QByteArray(1, char(0xA8))) &&
          small.contains(QByteArray(1, char(0xB8))));
  // Every G-code letter is on the first English level.
  const QSet<QByteArray> english = Labels(layouts[0]);
  for (const char* needed : {"G", "M", "X", "Z", "F", "S", "T", "$", ".", "-", "=", "0", "9"})
    QVERIFY2(english.contains(needed), needed);
}

void TestDataFiles::numericPadHasTheKeysTheDialogExpects() {
  QList<TLayout> layouts;
  // The numeric pad is 4 columns by 5 rows and must hold a single level.
  ReadLayouts(QStringLiteral("kbdnumpad.txt"), 4, 5, layouts);
  if (QTest::currentTestFailed()) return;
  QCOMPARE(layouts.size(), 1);
  VerifyNoOverlap(layouts[0]);
  const QSet<QByteArray> labels = Labels(layouts[0]);
  for (const char* needed :
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "-", "+", "AC", "<=", "Enter"})
    QVERIFY2(labels.contains(needed), needed);
  QVERIFY(labels.contains("Esc") || labels.contains("Cancel") || labels.contains(" X "));
}

void TestDataFiles::exampleProgramUsesKnownToolsInsideTheTravel() {
  const QMap<QByteArray, QList<QByteArray>> tools = ToolLines();
  const QList<QByteArray> lines = Lines(ReadAsset(QStringLiteral("example.gcode")));
  QStringList toolChanges;
  QSet<QByteArray> words;
  // Each match is one address letter with a signed number: captured(0) is the whole word, such as
  // "G21", captured(1) the letter and captured(2) the number.
  static const QRegularExpression word(QStringLiteral("([A-Z])(-?[0-9.]+)"));
  for (const QByteArray& raw : lines) {
    // What the sender sends: cut at the first comment, spaces removed.
    QByteArray line = raw;
    // The cut is at the first '(' if the line has one, otherwise at the first ';'.
    const qsizetype comment = line.indexOf('(') >= 0 ? line.indexOf('(') : line.indexOf(';');
    if (comment >= 0) line.truncate(comment);
    // With spaces removed, "T2 (drill)" becomes "T2", the exact key ToolLines stored for tool T2.
    line.replace(' ', "");
    // Any line that still holds a T after the cut is taken as a tool change; it must be nothing
    // but T and digits, it must name a tool in the table, and its other words are not scanned.
    if (line.contains('T')) {
      QVERIFY2(QRegularExpression(QStringLiteral("^T[0-9]+$"))
                   .match(QString::fromLatin1(line))
                   .hasMatch(),
               raw.constData());
      QVERIFY2(tools.contains(line), raw.constData());
      toolChanges << QString::fromLatin1(line);
      continue;
    }
    auto matches = word.globalMatch(QString::fromLatin1(line));
    while (matches.hasNext()) {
      const auto match = matches.next();
      words.insert(match.captured(0).toLatin1());
      // X and Z words must lie within -50..0, so X-12.5 passes while X5 and Z-51 fail; a Y word
      // fails wherever it appears.
      if (match.captured(1) == QLatin1String("X") || match.captured(1) == QLatin1String("Z")) {
        const double value = match.captured(2).toDouble();
        QVERIFY2(value <= 0 && value >= -50, raw.constData());
      }
      QVERIFY2(match.captured(1) != QLatin1String("Y"), raw.constData());
    }
  }
  // Tool changes must be exactly T1, T2 and T3 in that order, and each listed word must appear at
  // least once outside tool-change lines.
  QCOMPARE(toolChanges, QStringList({"T1", "T2", "T3"}));
  for (const char* needed : {"G21", "G18", "M3", "M5", "M30"})
    QVERIFY2(words.contains(needed), needed);
}

QTEST_MAIN(TestDataFiles)
#include "tst_datafiles.moc"

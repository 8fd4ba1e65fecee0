/*
 * Checks the bar-separated catalog reader TMLT against small files written into a temporary
 * directory. Each lookup row writes its content through Catalog, builds a TMLT from the path, sets
 * Column and calls Lookup. The rows fix the rules the tests expect: a missing code comes back
 * wrapped as <?code?>, the last of duplicate lines wins, the header row is searchable, matching is
 * case-sensitive, fields keep their spaces, and CR LF endings are dropped. A failed load must
 * throw TFileError naming the file, and the installed catalogs are checked only when they sit
 * beside the tests.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "fileerror.h"
#include "mlt.h"

class TestMLT : public QObject {
  Q_OBJECT

  QTemporaryDir Dir;

  // Each call writes a new numbered file, so catalogs from one run never overwrite each other;
  // Count starts at 0, so the first file is catalog1.txt. A failed write aborts the run, since no
  // later check would mean anything.
  QString Catalog(const QByteArray& content) {
    const QString path = Dir.filePath(QStringLiteral("catalog%1.txt").arg(++Count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the test catalog");
    file.write(content);
    return path;
  }
  int Count = 0;

 private slots:
  void lookup_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // One shared catalog serves the first four rows; its first line is the header, which the
    // header test shows becoming Columns.
    const QByteArray errors = "code|text\n20|Unsupported command\n22|Feed rate undefined\n";
    QTest::newRow("text of a code") << errors << 1 << "20"
                                    << "Unsupported command";
    // Code 21 is absent, so Lookup returns it inside <? and ?>, the marker installedCatalogs
    // checks for.
    QTest::newRow("missing code") << errors << 1 << "21"
                                  << "<?21?>";
    // Column 0 is the code field itself, so a found code comes back unchanged, while a missing one
    // still gets the marker.
    QTest::newRow("column 0 gives the code") << errors << 0 << "22"
                                             << "22";
    QTest::newRow("column 0 missing code") << errors << 0 << "99"
                                           << "<?99?>";
    QTest::newRow("last line wins") << QByteArray("L|T\nV|first\nV|second\n") << 1 << "V"
                                    << "second";
    // The catalogs are 8-bit text in the Windows-1251 code page.
    QTest::newRow("Windows-1251 text")
        << QByteArray(
               "code|text\n20|\xcd\xe5\xef\xee\xe4\xe4\xe5\xf0\xe6\xe8\xe2\xe0\xe5\xec\xe0\xff "
               "\xea\xee\xec\xe0\xed\xe4\xe0\n")
        << 1 << "20" << QString::fromUtf8("Неподдерживаемая команда");
    QTest::newRow("header matches too") << QByteArray("code|text\n") << 1 << "code"
                                        << "text";
    // A line holding only the code matches but has no field 1, so the result is empty rather than
    // the not-found marker.
    QTest::newRow("line without bar") << QByteArray("code|text\n7\n") << 1 << "7"
                                      << "";
    QTest::newRow("case-sensitive") << QByteArray("code|text\nV|variable\n") << 1 << "v"
                                    << "<?v?>";
    QTest::newRow("spaces belong to the field") << QByteArray("c|t\n1| one \n") << 1 << "1"
                                                << " one ";
    QTest::newRow("third column") << QByteArray("c|t|u\n1|one|eins\n") << 2 << "1"
                                  << "eins";
    QTest::newRow("CR LF lines") << QByteArray("c|t\r\n1|one\r\n") << 1 << "1"
                                 << "one";
  }
  void lookup() {
    QFETCH(QByteArray, content);
    QFETCH(int, column);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    TMLT catalog(Catalog(content));
    // A freshly loaded catalog starts at column 0; the row's column is set only after that is
    // checked.
    QCOMPARE(catalog.Column, quint8(0));
    catalog.Column = quint8(column);
    QCOMPARE(catalog.Lookup(code), expected);
  }

  void header() {
    // Three header fields give ColumnCount 3, and Lines holds both the header and the data line.
    const QString path = Catalog("Code|Text|Note\n1|a|b\n");
    TMLT catalog(path);
    QCOMPARE(catalog.FileName, path);
    QCOMPARE(catalog.ColumnCount, quint8(3));
    QCOMPARE(catalog.Columns, (QStringList{"Code", "Text", "Note"}));
    QCOMPARE(catalog.Lines.size(), 2);
  }

  void loadFailureNamesFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing file") << false;
    QTest::newRow("empty file") << true;
  }
  void loadFailureNamesFile() {
    QFETCH(bool, exists);
    // The empty file exists yet fails to load just as the missing one does; both must carry the
    // path in FileName and in what().
    const QString path = exists ? Catalog("") : Dir.filePath("grbl_none.txt");
    try {
      TMLT catalog(path);
      QFAIL("no error");
    } catch (const TFileError& error) {
      QCOMPARE(error.FileName, path);
      QVERIFY(QString::fromUtf8(error.what()).contains(path));
    }
  }

  void installedCatalogs_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("code");
    QTest::newRow("errors") << "grbl_error.txt"
                            << "20";
    QTest::newRow("alarms") << "grbl_alarm.txt"
                            << "1";
    QTest::newRow("options") << "grbl_opt.txt"
                             << "V";
  }
  void installedCatalogs() {
    QFETCH(QString, file);
    QFETCH(QString, code);
    // The installed catalogs are looked for only in the working directory, so a run elsewhere
    // skips rather than fails.
    if (!QFile::exists(file)) QSKIP("catalog is not beside the tests");
    TMLT catalog(file);
    catalog.Column = 1;
    // A known code must give neither the not-found marker nor an empty text.
    QVERIFY(!catalog.Lookup(code).startsWith("<?"));
    QVERIFY(!catalog.Lookup(code).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestMLT)
#include "tst_mlt.moc"

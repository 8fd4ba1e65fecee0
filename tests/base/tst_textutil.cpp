/*
 * Tests the text helpers that read controller replies: splitting fields by a delimiter, turning
 * text into numbers with a point as the separator whatever the locale, and reading axis triples,
 * feed and speed, and tool numbers. Most checks are Qt data-driven pairs, where a _data slot fills
 * a table of rows and the slot of the same name fetches each row and compares. A failed conversion
 * is expected to throw TConversionError carrying the rejected text. The conversion checks also
 * show what a parser has already stored when it throws.
 */
#include <QLocale>
#include <QTest>
#include <clocale>

#include "textutil.h"

class TestTextUtil : public QObject {
  Q_OBJECT

 private slots:
  // Fields count from 1, so "a|b|c" with index 2 gives "b". An index of zero, a negative index or
  // one past the last field gives an empty string. Blanks inside a field are kept as they are.
  void extractField_data() {
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("middle") << QChar(u'|') << "a|b|c" << 2 << "b";
    QTest::newRow("last") << QChar(u'|') << "a|b|c" << 3 << "c";
    QTest::newRow("trailing delimiter closes") << QChar(u'|') << "a|b|" << 2 << "b";
    QTest::newRow("no field after trailing") << QChar(u'|') << "a|b|" << 3 << "";
    QTest::newRow("adjacent delimiters") << QChar(u'|') << "a||c" << 2 << "";
    QTest::newRow("after empty field") << QChar(u'|') << "a||c" << 3 << "c";
    QTest::newRow("no delimiter whole text") << QChar(u'|') << "abc" << 1 << "abc";
    QTest::newRow("no delimiter index 2") << QChar(u'|') << "abc" << 2 << "";
    QTest::newRow("index 0") << QChar(u'|') << "abc" << 0 << "";
    QTest::newRow("negative index") << QChar(u'|') << "a|b" << -1 << "";
    QTest::newRow("empty text") << QChar(u'|') << "" << 1 << "";
    QTest::newRow("only delimiter") << QChar(u'|') << "|" << 1 << "";
    QTest::newRow("nothing trimmed") << QChar(u',') << " a , b " << 2 << " b ";
    QTest::newRow("colon") << QChar(u':') << "MPos:1.000,2.000,3.000" << 2 << "1.000,2.000,3.000";
    QTest::newRow("equals") << QChar(u'=') << "$10=20" << 2 << "20";
  }
  void extractField() {
    QFETCH(QChar, delimiter);
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(ExtractField(delimiter, text, index), expected);
  }

  // FieldNumberOf gives the 1-based number of the field holding the key's first match. A key that
  // is absent also gives 1, so the result alone cannot tell "absent" from "first field". With "|x"
  // in "a|b|x", one separator comes before the match's start, so the result is 2.
  void fieldNumberOf_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    const QString report = "Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:1.000,2.000,3.000";
    QTest::newRow("WCO in field 4") << "WCO:" << report << 4;
    QTest::newRow("first field") << "Idle" << report << 1;
    QTest::newRow("absent gives 1") << "Ov:" << report << 1;
    QTest::newRow("first occurrence") << "b"
                                      << "a|b|b" << 2;
    QTest::newRow("key starting with the separator") << "|x"
                                                     << "a|b|x" << 2;
  }
  void fieldNumberOf() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(FieldNumberOf(key, text), expected);
  }

  // Adjacent delimiters each count, so "a|b||c" holds three '|'.
  void charCount() {
    QCOMPARE(CharCount("a|b||c", u'|'), 3);
    QCOMPARE(CharCount("", u'|'), 0);
  }

  // Accepted forms include a sign, a bare leading or trailing point, an exponent in either case
  // ("25E-1" is 2.5), and blanks around the number. Commas, hex, "inf", a blank inside the number
  // and a value out of double range are rejected.
  void strToFloat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << "12" << true << 12.0;
    QTest::newRow("point") << "1.5" << true << 1.5;
    QTest::newRow("negative") << "-2.25" << true << -2.25;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1.5e3" << true << 1500.0;
    QTest::newRow("negative exponent") << "25E-1" << true << 2.5;
    QTest::newRow("blanks around") << "  7.25 " << true << 7.25;
    QTest::newRow("many digits") << QString("1" + QString(60, u'0') + ".000") << true << 1e60;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank only") << "  " << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("second point") << "1.2.3" << false << 0.0;
    QTest::newRow("letter") << "12a" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("out of range") << "1e999" << false << 0.0;
  }
  // On failure the exception must carry the exact input both in its Text field and in its message,
  // so a caller can report what was refused.
  void strToFloat() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    if (valid) {
      QCOMPARE(StrToFloatC(text), expected);
    } else {
      try {
        StrToFloatC(text);
        QFAIL("no conversion error");
      } catch (const TConversionError& error) {
        QCOMPARE(error.Text, text);
        QVERIFY(QString::fromUtf8(error.what()).contains(text));
      }
    }
  }

  // A point is the separator whatever the locale the panel runs in.
  void conversionIgnoresLocale() {
    // The Qt default locale is saved so it can be put back at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale returns null when the German locale is not installed. The checks then still run in
    // the current locale, and the C locale is reset only when the switch took place.
    const char* cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QCOMPARE(StrToFloatC("1.5"), 1.5);
    QVERIFY_THROWS_EXCEPTION(TConversionError, StrToFloatC("1,5"));
    QCOMPARE(FloatToStrC(-2.5, 3), QString("-2.500"));
    if (cLocale) std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
  }

  void parseTriple_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    // For an invalid text, x/y/z give what the target holds afterwards when it
    // started as (9, 9, 9): the components before the failing one are stored.
    QTest::newRow("three values") << "1.5,-2,0.25" << true << 1.5 << -2.0 << 0.25;
    QTest::newRow("fourth ignored") << "1,2,3,4" << true << 1.0 << 2.0 << 3.0;
    QTest::newRow("no third field") << "1.5,-2" << false << 1.5 << -2.0 << 9.0;
    QTest::newRow("error at Y") << "1,5;2;3" << false << 1.0 << 9.0 << 9.0;
    QTest::newRow("empty") << "" << false << 9.0 << 9.0 << 9.0;
  }
  void parseTriple() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    // The target starts as (9, 9, 9) so any component left unwritten is visible. With "1,5;2;3", X
    // becomes 1, then "5;2;3" fails, so Y and Z stay 9.
    TAxisTriple target{9, 9, 9};
    bool thrown = false;
    try {
      ParseTriple(text, target);
    } catch (const TConversionError&) {
      thrown = true;
    }
    QCOMPARE(thrown, !valid);
    QCOMPARE(target, (TAxisTriple{x, y, z}));
  }

  void parseNamedTriple() {
    QString name;
    TAxisTriple t;
    ParseNamedTriple("WCO:1.000,2.000,-3.000", name, t);
    QCOMPARE(name, QString("WCO"));
    QCOMPARE(t, (TAxisTriple{1, 2, -3}));
  }

  void parseFeedAndSpeed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("feed");
    QTest::addColumn<double>("speed");
    QTest::newRow("both") << "FS:500,8000" << true << 500.0 << 8000.0;
    // Line-break characters are removed before converting, so "80\r\n00" reads as 8000.
    QTest::newRow("line break removed") << "FS:500,80\r\n00" << true << 500.0 << 8000.0;
    QTest::newRow("bad speed keeps feed") << "FS:250,x" << false << 250.0 << -1.0;
    QTest::newRow("bad feed") << "FS:,100" << false << -1.0 << -1.0;
  }
  void parseFeedAndSpeed() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, feed);
    QFETCH(double, speed);
    // Both outputs start at -1 so an unwritten value shows. "FS:250,x" stores the feed 250 and
    // then throws on the speed, while "FS:,100" throws before storing anything.
    double f = -1, s = -1;
    bool thrown = false;
    try {
      ParseFeedAndSpeed(text, f, s);
    } catch (const TConversionError&) {
      thrown = true;
    }
    QCOMPARE(thrown, !valid);
    QCOMPARE(f, feed);
    QCOMPARE(s, speed);
  }

  // Only the part before a comma is read, so "F:12.5,3" gives 12.5, and an empty value after "F:"
  // throws.
  void parseFeed() {
    double feed = 0;
    ParseFeed("F:250", feed);
    QCOMPARE(feed, 250.0);
    ParseFeed("F:12.5,3", feed);
    QCOMPARE(feed, 12.5);
    QVERIFY_THROWS_EXCEPTION(TConversionError, ParseFeed("F:", feed));
  }

  void triples() {
    const TAxisTriple a{1, 2, 3}, b{0.5, -1, 4};
    QCOMPARE(AddTriples(a, b), (TAxisTriple{1.5, 1, 7}));
    QCOMPARE(SubtractTriples(a, b), (TAxisTriple{0.5, 3, -1}));
  }

  // DigitsToNumber joins every digit and point and skips everything else, so "X1.5Y2" becomes
  // "1.52". NumberAfter first drops all text up to the marker: "X5T12" gives 12. A text without
  // the marker is read whole, which is why lowercase "t3" still gives 3.
  void digitsToNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("marker");  // NUL: DigitsToNumber itself
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");
    QTest::newRow("letter only") << "T" << QChar() << true << 0.0;
    QTest::newRow("leading zero") << "T07" << QChar() << true << 7.0;
    QTest::newRow("no digits") << "abc" << QChar() << true << 0.0;
    QTest::newRow("digits joined") << "X1.5Y2" << QChar() << true << 1.52;
    QTest::newRow("two points") << "T1.2.3" << QChar() << false << 0.0;
    QTest::newRow("after marker") << "M6 T2" << QChar(u'T') << true << 2.0;
    QTest::newRow("every digit after marker") << "T2 M6" << QChar(u'T') << true << 26.0;
    QTest::newRow("no marker") << "12" << QChar(u'T') << true << 12.0;
    QTest::newRow("digits before marker dropped") << "X5T12" << QChar(u'T') << true << 12.0;
    QTest::newRow("marker case-sensitive") << "t3" << QChar(u'T') << true << 3.0;
  }
  void digitsToNumber() {
    QFETCH(QString, text);
    QFETCH(QChar, marker);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    // A NUL marker in the row selects DigitsToNumber, and any other marker selects NumberAfter on
    // the same text.
    const auto convert = [&] {
      return marker.isNull() ? DigitsToNumber(text) : NumberAfter(text, marker);
    };
    if (!valid) {
      QVERIFY_THROWS_EXCEPTION(TConversionError, convert());
      return;
    }
    QCOMPARE(convert(), expected);
  }

  // ListDrives appends to the given list without clearing it, and the list is expected to include
  // the root folder "/".
  void listDrives() {
    QStringList roots{"existing"};
    ListDrives(-1, roots);
    QCOMPARE(roots.first(), QString("existing"));
    QVERIFY(roots.contains("/"));
  }
};

// The tests need no windows, so a console application runs them.
QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"

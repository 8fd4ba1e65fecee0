// The controller's parser position followed from the lines written to it.
#include <QtTest>

#include "parserposition.h"

namespace {

constexpr double StockSteps = 250;  // steps per mm
const TAxisTriple Steps{StockSteps, StockSteps, StockSteps};

// The position the controller reports for a point: whole steps.
double Reported(double mm) {
  return std::round(mm * StockSteps) / StockSteps;
}

}  // namespace

class TestParserPosition : public QObject {
  Q_OBJECT

 private slots:
  // Lines as written (cleaned), then the X and Z the parser holds; nan when
  // the position is not known (the reported one is to be used).
  void followsTheLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("z");
    const double unknown = std::nan("");
    QTest::newRow("absolute move") << QStringList{"G0X-9.89Z-0.69"} << -9.89 << -0.69;
    QTest::newRow("modal motion") << QStringList{"G1X1Z2F100", "X-9.89"} << -9.89 << 2.0;
    QTest::newRow("incremental after absolute")
        << QStringList{"G90G0X1Z1", "G91", "G1X0.01Z-0.013F50"} << 1.01 << 0.987;
    QTest::newRow("incremental alone is not known")
        << QStringList{"G91G0X1Z1"} << unknown << unknown;
    QTest::newRow("inches") << QStringList{"G20G0X1Z0.5"} << 25.4 << 12.7;
    QTest::newRow("arc ends at its target")
        << QStringList{"G0X0Z0", "G18G2X2Z-2I1K-1F100"} << 2.0 << -2.0;
    QTest::newRow("G92 sets the point") << QStringList{"G92X5.125Y0Z3.3"} << 5.125 << 3.3;
    QTest::newRow("jog increments a known point")
        << QStringList{"G0X1Z1", "$J=G91G21X0.01F100", "$J=G91G21X0.01F100"} << 1.02 << 1.0;
    QTest::newRow("jog modes are its own")
        << QStringList{"G0X1Z1", "$J=G91G21Z-0.1F100", "X2"} << 2.0 << 0.9;
    QTest::newRow("homing forgets") << QStringList{"G0X1Z1", "$H"} << unknown << unknown;
    QTest::newRow("machine coordinates forget")
        << QStringList{"G0X1Z1", "G53G0X-5"} << unknown << unknown;
    QTest::newRow("another coordinate system forgets")
        << QStringList{"G0X1Z1", "G55"} << unknown << unknown;
    QTest::newRow("the system in force again leaves it")
        << QStringList{"G0X1Z1", "G21G18G54"} << 1.0 << 1.0;
    QTest::newRow("back to G54 forgets")
        << QStringList{"G55", "G0X1Z1", "G54"} << unknown << unknown;
    QTest::newRow("G92.1 forgets") << QStringList{"G92X1Z1", "G92.1"} << unknown << unknown;
    QTest::newRow("a line it cannot read forgets")
        << QStringList{"G0X1Z1", "G0X1..2"} << unknown << unknown;
    QTest::newRow("M30 returns to absolute")
        << QStringList{"G0X1Z1", "G91", "M30", "G0X3"} << 3.0 << 1.0;
    QTest::newRow("settings and dwells leave it")
        << QStringList{"G0X1Z1", "$$", "G4P0", "M3S500", "T2"} << 1.0 << 1.0;
    QTest::newRow("axis words without a move") << QStringList{"G0X1Z1", "G80", "X5"} << 1.0 << 1.0;
  }
  void followsTheLines() {
    QFETCH(QStringList, lines);
    QFETCH(double, x);
    QFETCH(double, z);
    TParserPosition parser;
    for (const QString& line : lines) parser.LineWritten(line.toStdString());
    QCOMPARE(parser.Known(0), !std::isnan(x));
    QCOMPARE(parser.Known(2), !std::isnan(z));
    if (!std::isnan(x)) QCOMPARE(parser.Work(0), x);
    if (!std::isnan(z)) QCOMPARE(parser.Work(2), z);
  }

  // The parser's point is used where it lies within half a step of the
  // reported whole steps; the reported position elsewhere.
  void workPositionPrefersTheParsersPointWithinHalfAStep() {
    TParserPosition parser;
    parser.LineWritten("G0X-9.89Z-0.69");
    const TAxisTriple reported{Reported(-9.89), 0, Reported(-0.69)};
    QVERIFY(reported.X != -9.89);  // -9.888: the grain of 250 steps/mm shows
    const TAxisTriple used = parser.WorkPosition(reported, Steps);
    QCOMPARE(used.X, -9.89);
    QCOMPARE(used.Z, -0.69);
    QCOMPARE(used.Y, 0.0);
    // A jog cancelled on its way: the controller synchronised its parser to
    // the steps, far from the followed target.
    parser.LineWritten("$J=G91G21X5F100");
    const TAxisTriple stopped{Reported(-7.3), 0, Reported(-0.69)};
    QCOMPARE(parser.WorkPosition(stopped, Steps).X, stopped.X);
  }
};

QTEST_GUILESS_MAIN(TestParserPosition)
#include "tst_parserposition.moc"

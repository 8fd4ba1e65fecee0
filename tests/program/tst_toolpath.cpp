// The toolpath in the lathe's plane: arcs as the controller runs them, the
// program's modes, skipped lines, extents, tool lines and the nearest line.
#include <QtTest>
#include <cmath>

#include "programlines.h"
#include "toolpath.h"
#include "toolpathtracer.h"

namespace {

TToolpath Build(const QByteArray& text, const TGCodeInterpreter& interpreter = {}) {
  TToolpathBuilder builder(interpreter);
  const std::vector<TGCodeLine> lines = ProgramLines(text);
  builder.Build(lines, qsizetype(lines.size()));
  return builder.Path;
}

// The last segment as an arc.
TPathArc LastArc(const TToolpath& path) {
  const size_t n = path.Segments.size();
  const TToolpathSegment& last = path.Segments[n - 1];
  const TToolpathSegment& before = path.Segments[n - 2];
  return {{before.Z, before.X},
          {last.Z, last.X},
          path.ArcCentres.back(),
          last.Kind == TPathMove::ArcCW};
}

bool Near(double a, double b) {
  return std::fabs(a - b) < 1e-6;
}

QString Segments(const TToolpath& path) {
  static const char* const kinds[] = {"jump", "rapid", "feed", "cw", "ccw"};
  QStringList out;
  for (const TToolpathSegment& s : path.Segments)
    out << QStringLiteral("%1 %2 %3,%4")
               .arg(s.Line)
               .arg(QLatin1String(kinds[int(s.Kind)]))
               .arg(s.Z, 0, 'f', 3)
               .arg(s.X, 0, 'f', 3);
  return out.join(QStringLiteral("; "));
}

}  // namespace

class TestToolpath : public QObject {
  Q_OBJECT

 private slots:
  // Every arc starts at Z0 X0 unless the program says otherwise; the middle
  // point and the extents are worked out by hand (Z across, X up, G2
  // clockwise).
  void arcsInTheLathePlane_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<double>("midZ");
    QTest::addColumn<double>("midX");
    QTest::addColumn<QList<double>>("extents");  // min Z, max Z, min X, max X

    const double d = 10 / std::sqrt(2.0);
    QTest::newRow("G2 half circle by R bulges up")
        << QByteArray("G2 X0 Z10 R5") << 5.0 << 5.0 << QList<double>{0, 10, 0, 5};
    QTest::newRow("G3 half circle by R bulges down")
        << QByteArray("G3 X0 Z10 R5") << 5.0 << -5.0 << QList<double>{0, 10, -5, 0};
    QTest::newRow("G2 half circle by K")
        << QByteArray("G2 X0 Z10 K5 I0") << 5.0 << 5.0 << QList<double>{0, 10, 0, 5};
    QTest::newRow("quarter by I, centre below the start")
        << QByteArray("G0 X10 Z0\nG2 X0 Z10 I-10 K0") << d << d << QList<double>{0, 10, 0, 10};
    QTest::newRow("quarter by R, the short way")
        << QByteArray("G0 X10 Z0\nG2 X0 Z10 R10") << d << d << QList<double>{0, 10, 0, 10};
    QTest::newRow("three quarters by negative R")
        << QByteArray("G0 X10 Z0\nG2 X0 Z10 R-10") << 10 + d << 10 + d
        << QList<double>{0, 20, 0, 20};
    QTest::newRow("full circle: end equals start")
        << QByteArray("G2 X0 Z0 I5") << 0.0 << 10.0 << QList<double>{-5, 5, 0, 10};
    QTest::newRow("inches, incremental") << QByteArray("G20 G91\nG3 X0 Z1 R0.5") << 12.7 << -12.7
                                         << QList<double>{0, 25.4, -12.7, 0};
  }
  void arcsInTheLathePlane() {
    QFETCH(QByteArray, program);
    QFETCH(double, midZ);
    QFETCH(double, midX);
    QFETCH(QList<double>, extents);
    const TToolpath path = Build("G18 G90 G21 F100\nG0 X0 Z0\n" + program);
    QCOMPARE(path.SkippedLines, 0);
    const TPathArc arc = LastArc(path);
    const TPathPoint mid = arc.At(0.5);
    QVERIFY2(Near(mid.Z, midZ) && Near(mid.X, midX),
             qPrintable(QStringLiteral("%1,%2").arg(mid.Z).arg(mid.X)));
    const TPathPoint end = arc.At(1);
    QVERIFY(Near(arc.At(0).Z, arc.From.Z) && Near(arc.At(0).X, arc.From.X));
    QCOMPARE(TPathPoint({end.Z, end.X}), arc.To);
    QVERIFY(path.HasExtents);
    const QList<double> got{path.MinZ, path.MaxZ, path.MinX, path.MaxX};
    for (qsizetype i = 0; i < 4; ++i)
      QVERIFY2(Near(got[i], extents[i]),
               qPrintable(
                   QStringLiteral("%1 %2 %3 %4").arg(got[0]).arg(got[1]).arg(got[2]).arg(got[3])));
  }

  // Rapids, feeds and jumps in order, in the drawing frame.
  void modesShapeThePath_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("segments");
    QTest::newRow("first move from an unknown place is a jump")
        << QByteArray("G0 X1 Z2\nG1 Z-3 F100\nG0 X5")
        << "0 jump 2.000,1.000; 1 feed -3.000,1.000; 2 rapid -3.000,5.000";
    QTest::newRow("incremental and inches")
        << QByteArray("G0 X0 Z0\nG20 G91 G1 X0.5 F4\nZ-1\nG90 X0")
        << "0 jump 0.000,0.000; 1 feed 0.000,12.700; 2 feed -25.400,12.700; 3 feed -25.400,0.000";
    QTest::newRow("a feed move before any F is skipped; comments and small letters")
        << QByteArray("g0 x1 z1 (start)\n  G1 X2 ; comment Z9\nG1Z0F50\nX3")
        << "0 jump 1.000,1.000; 2 feed 0.000,1.000; 3 feed 0.000,3.000";
    QTest::newRow("words after a bracket comment count, as the controller reads them")
        << QByteArray("G0 X1 (to the face) Z2\nG0 (back) X0")
        << "0 jump 2.000,1.000; 1 rapid 2.000,0.000";
    QTest::newRow("G92 shifts the frame, G92.1 takes it back")
        << QByteArray("G0 X10 Z0\nG92 X0 Z0\nG0 X1\nG92.1\nG0 X1")
        << "0 jump 0.000,10.000; 2 rapid 0.000,11.000; 4 rapid 0.000,1.000";
    QTest::newRow("G28 leaves the place to the controller")
        << QByteArray("G0 X1 Z1\nG28\nG0 Z2\nG0 X2 Z3\nG0 X0")
        << "0 jump 1.000,1.000; 3 jump 3.000,2.000; 4 rapid 3.000,0.000";
    QTest::newRow("arcs outside the lathe plane are drawn as lines")
        << QByteArray("G17\nG0 X0 Z0\nG2 X4 Y0 I2 F100")
        << "1 jump 0.000,0.000; 2 feed 0.000,4.000";
  }
  void modesShapeThePath() {
    QFETCH(QByteArray, program);
    QFETCH(QString, segments);
    const TToolpath path = Build(program);
    QCOMPARE(Segments(path), segments);
  }

  // A line the interpreter cannot follow is skipped and counted; the ones
  // around it are drawn. A line of only "%" is a program mark, sent as
  // nothing: not counted.
  void unreadableLinesAreSkippedAndCounted() {
    const TToolpath path = Build(
        "G18\nG1 X1 Z1\nG0 X0 Z0\nG1 X1 A5 F10\nG1 X\nG5 X1\nG2 X0 Z1 R0.1 F10\n"
        "G1 X-1.2.3\nT1.2.3\nG1 X2 Z-2 F20\n%\nQ1\nG80 X4\n");
    QCOMPARE(path.SkippedLines, 9);
    QCOMPARE(path.FirstSkipped,
             std::vector<qint32>({1, 3, 4, 5, 6, 7, 8, 11, 12}));  // line 1: no feed yet
    QCOMPARE(Segments(path), QStringLiteral("2 jump 0.000,0.000; 9 feed -2.000,2.000"));
  }

  void toolLinesAreListedWithThePlace() {
    const TToolpath path = Build("G0 X0 Z0\nT1\nG0 X5\nM06 T2 (rough)\n(T9 in a comment)\nt3\n");
    QCOMPARE(path.ToolChanges.size(), size_t(2));
    QCOMPARE(path.ToolChanges[0].Line, 1);
    QCOMPARE(path.ToolChanges[0].Tool, 1);
    QCOMPARE(path.ToolChanges[1].Line, 3);
    QCOMPARE(path.ToolChanges[1].Tool, 2);
  }

  // G55 is drawn where it lies against G54 when the controller told both
  // offsets, and on top of it when not.
  void otherWorkSystemsWhenTheirOffsetsAreKnown_data() {
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("segments");
    QTest::newRow("known") << true << "0 jump 0.000,0.000; 2 rapid -10.000,3.000";
    QTest::newRow("unknown") << false << "0 jump 0.000,0.000; 2 rapid 0.000,5.000";
  }
  void otherWorkSystemsWhenTheirOffsetsAreKnown() {
    QFETCH(bool, known);
    QFETCH(QString, segments);
    TGCodeInterpreter interpreter;
    interpreter.CoordOffsets[0] = {1, 0, -20};
    interpreter.CoordOffsets[1] = {-1, 0, -30};
    interpreter.CoordOffsetKnown = {known, known, false, false, false, false};
    const TToolpath path = Build("G0 X0 Z0\nG55\nG0 X5 Z0\n", interpreter);
    QCOMPARE(Segments(path), segments);
  }

  // Built a few lines at a time, the path is the same as in one go.
  void slicesGiveTheSamePath() {
    const std::vector<TGCodeLine> lines =
        ProgramLines("G18 G0 X0 Z0\nG1 X-2 F100\nG2 X-2 Z-4 R2\nT2\nG0 X5\nG91 G1 Z-1\nX1\n");
    TToolpathBuilder sliced;
    int slices = 0;
    while (!sliced.Build(lines, 2)) ++slices;
    QCOMPARE(slices, 3);
    TToolpathBuilder whole;
    QVERIFY(whole.Build(lines, 1000));
    QCOMPARE(Segments(sliced.Path), Segments(whole.Path));
    QCOMPARE(sliced.Path.ArcCentres, whole.Path.ArcCentres);
    QCOMPARE(sliced.Path.ToolChanges.size(), whole.Path.ToolChanges.size());
  }

  // At 10 pixels per mm: a thousand moves of half a hundredth of a pixel
  // along Z come out as one stroke of two points; the run part and the part
  // ahead, rapids and feeds are separate strokes; a move wholly outside the
  // view is left out, one crossing it is drawn.
  void tracerDrawsOnlyWhatTheViewShows() {
    QByteArray program = "G18 G0 X0 Z0\nG1 F100 X-1\n";  // lines 0 and 1
    for (int i = 1; i <= 1000; ++i)
      program += "G1 Z-" + QByteArray::number(i * 0.00005, 'f', 5) + "\n";
    program += "G0 Z-100\nG0 X50\nG0 Z0\nG0 X2\n";  // lines 1002 to 1005
    const TToolpath path = Build(program);
    TToolpathTracer tracer;
    tracer.Scale = 10;
    tracer.Left = 100;
    tracer.Base = 50;
    tracer.Width = 200;
    tracer.Height = 100;
    tracer.RunBefore = 2;
    auto strokes = [&](qsizetype first, qsizetype end) {
      QStringList out;
      for (const TToolpathTracer::TPolyline& line : tracer.Trace(path, first, end)) {
        QStringList points;
        for (const TToolpathTracer::TPixel& p : line.Points)
          points << QStringLiteral("%1,%2").arg(p.X, 0, 'f', 1).arg(p.Y, 0, 'f', 1);
        out << QStringLiteral("%1:%2").arg(int(line.Style)).arg(points.join(u' '));
      }
      return out;
    };
    QCOMPARE(strokes(0, 10000),
             QStringList({"1:100.0,50.0 100.0,60.0", "3:100.0,60.0 99.5,60.0",
                          "2:99.5,60.0 -900.0,60.0", "2:100.0,-450.0 100.0,30.0"}));
    QCOMPARE(strokes(2, 1002), QStringList({"3:100.0,60.0 99.5,60.0"}));
  }

  void touchFindsTheNearestLine_data() {
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("x");
    QTest::addColumn<qsizetype>("line");
    QTest::newRow("on the feed") << -5.0 << 0.1 << qsizetype(2);
    QTest::newRow("below the arc, which G2 bends down going left") << -12.0 << -2.2 << qsizetype(3);
    QTest::newRow("on the rapid back") << 0.0 << 5.0 << qsizetype(4);
    QTest::newRow("far from everything") << 50.0 << 50.0 << qsizetype(-1);
  }
  void touchFindsTheNearestLine() {
    QFETCH(double, z);
    QFETCH(double, x);
    QFETCH(qsizetype, line);
    const TToolpath path = Build("G18\nG0 X0 Z0\nG1 Z-10 F100\nG2 Z-14 R2\nG0 X5 Z0\n");
    QCOMPARE(path.NearestLine({z, x}, 1.0), line);
  }
};

QTEST_GUILESS_MAIN(TestToolpath)
#include "tst_toolpath.moc"

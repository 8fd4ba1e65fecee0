// What the toolpath costs beside loading: a 1,000,000-line lathe program is
// loaded as the sender loads it (read, lines the controller cannot take
// found), then its toolpath is built in the slices the view
// uses, then traced for a view of 1000 x 700 pixels, then a touch looks for
// the nearest line and a run from the last line is worked out. Every time is
// the best of three.
//
// Prints name = value lines. Run a Release build from build/bin.
// Options: --lines N (default 1000000).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "benchfigures.h"
#include "linefault.h"
#include "programreader.h"
#include "runfromline.h"
#include "toolpath.h"
#include "toolpathtracer.h"

namespace {

// Roughing passes along Z with a rounded shoulder, as a lathe program goes:
// feed in X, feed along Z, an arc up the shoulder, rapid back.
QByteArray LatheProgram(qint64 lines) {
  QByteArray text = "G21 G18 G90\r\nG0 X0 Z0\r\nM3 S800\r\n";
  text.reserve(lines * 19);
  char buffer[64];
  for (qint64 i = 3; i < lines; ++i) {
    const qint64 pass = i / 4;
    const int depth = 1000 + int(pass * 7 % 19000);  // from 1 mm  // micrometres
    const int length = 20000 + int(pass * 13 % 40000);
    switch (i % 4) {
      case 0:
        std::snprintf(buffer, sizeof buffer, "G1X-%d.%03dF250\r\n", depth / 1000, depth % 1000);
        break;
      case 1:
        std::snprintf(buffer, sizeof buffer, "G1Z-%d.%03d\r\n", length / 1000, length % 1000);
        break;
      case 2:
        // Up 1 mm and along 1 mm: a quarter of a 1 mm circle.
        std::snprintf(buffer, sizeof buffer, "G2X-%d.%03dZ-%d.%03dR1\r\n", (depth - 1000) / 1000,
                      (depth - 1000) % 1000, (length + 1000) / 1000, (length + 1000) % 1000);
        break;
      default:
        std::snprintf(buffer, sizeof buffer, "G0Z0\r\n");
        break;
    }
    text += buffer;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  qint64 lines = 1000000;
  for (qsizetype i = 1; i + 1 < args.size(); ++i)
    if (args[i] == QLatin1String("--lines")) lines = args[i + 1].toLongLong();

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("lathe.nc"));
  {
    const QByteArray text = LatheProgram(lines);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) return 1;
  }
  Print("toolpath_lines", double(lines));

  constexpr qsizetype Slice = 20000;  // lines per slice, as the toolpath view reads them
  double load = 1e30, build = 1e30, slowestSlice = 0, trace = 1e30, touch = 1e30, plan = 1e30;
  size_t segments = 0, polylines = 0, points = 0, pathBytes = 0;
  qsizetype skipped = -1, nearest = -1;
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer clock;
    clock.start();
    TProgramReader reader(file);
    TUnsendableLines unsendable;
    reader.OnLine = [&unsendable](const TGCodeLine& line) { unsendable.Add(line); };
    reader.Step(QDeadlineTimer(QDeadlineTimer::Forever));
    const std::vector<TGCodeLine> program = reader.TakeLines();
    load = std::min(load, clock.nsecsElapsed() / 1e9);
    if (qint64(program.size()) != lines) return 1;

    TToolpathBuilder builder;
    double total = 0, slowest = 0;
    for (bool done = false; !done;) {
      clock.restart();
      done = builder.Build(program, Slice);
      const double seconds = clock.nsecsElapsed() / 1e9;
      total += seconds;
      slowest = std::max(slowest, seconds);
    }
    build = std::min(build, total);
    slowestSlice = run == 0 ? slowest : std::min(slowestSlice, slowest);
    segments = builder.Path.Segments.size();
    skipped = builder.Path.SkippedLines;
    pathBytes = builder.Path.MemoryBytes();

    TToolpathTracer tracer;
    tracer.Fit(builder.Path, 1000, 700, 20);
    tracer.RunBefore = lines / 2;
    clock.restart();
    const std::vector<TToolpathTracer::TPolyline> drawn = tracer.Trace(builder.Path);
    trace = std::min(trace, clock.nsecsElapsed() / 1e9);
    polylines = drawn.size();
    points = 0;
    for (const auto& polyline : drawn) points += polyline.Points.size();

    clock.restart();
    nearest = builder.Path.NearestLine(tracer.ToPlace(500, 350), 5 / tracer.Scale);
    touch = std::min(touch, clock.nsecsElapsed() / 1e9);

    clock.restart();
    const TRunFromLinePlan restart = PlanRunFromLine(program, lines - 1, 0, QString());
    plan = std::min(plan, clock.nsecsElapsed() / 1e9);
    if (restart.Commands().isEmpty()) return 1;
  }
  Print("toolpath_load_seconds", load);
  Print("toolpath_build_seconds", build);
  Print("toolpath_time_ratio_build_to_load", build / load);
  Print("toolpath_slowest_slice_seconds", slowestSlice);
  Print("toolpath_segments", double(segments));
  Print("toolpath_skipped_lines", double(skipped));
  Print("toolpath_bytes_per_line", double(pathBytes) / double(lines));
  Print("toolpath_trace_seconds", trace);
  Print("toolpath_traced_polylines", double(polylines));
  Print("toolpath_traced_points", double(points));
  Print("toolpath_touch_seconds", touch);
  Print("toolpath_touch_found_line", double(nearest));
  Print("toolpath_plan_last_line_seconds", plan);
  return skipped == 0 ? 0 : 1;
}

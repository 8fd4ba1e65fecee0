/*
 * Reads the sender's lines into a builder and draws them, all in slices run by the zero-interval
 * Work timer. Phase moves from Building to DrawingBase, where StartDrawing has fitted the view and
 * made the two pictures, then to Ready, where the run picture chases View.RunBefore. Follow, on
 * the 200 ms Tick, updates RunBefore and the tool's place, rebuilds when the line count changes
 * and restarts Work when slices remain. paintEvent only copies Base and Run and paints the marks
 * over them.
 */
#include "toolpathcanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "cnc.h"
#include "gcodesender.h"
#include "tahomafont.h"

namespace {

const QColor Paper(250, 250, 246);
const QColor AheadFeed(30, 60, 150);
const QColor AheadRapid(120, 120, 120);
const QColor RunColour(20, 150, 60);
const QColor OriginColour(200, 30, 30);
const QColor ToolColour(235, 120, 0);
const QColor ExtentColour(90, 90, 90);
const QColor ToolLineColour(140, 30, 140);

QString Millimetres(double value) {
  // Values that round to zero print as 0.000, never as -0.000.
  return QString::number(std::fabs(value) < 0.0005 ? 0.0 : value, 'f', 3);
}

}  // namespace

TToolpathCanvas::TToolpathCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pbToolpath"));
  // Every pixel is painted, either with paper or with the full-size base picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Zero interval: a slice runs each time the event loop comes round, so the screen is never held
  // up for long.
  Work.setInterval(0);
  QObject::connect(&Work, &QTimer::timeout, this, [this] { DoSlice(); });
  Tick.setInterval(200);
  QObject::connect(&Tick, &QTimer::timeout, this, [this] { Follow(); });
}

TToolpathCanvas::~TToolpathCanvas() = default;

const TToolpath& TToolpathCanvas::Path() const {
  // Before any Rebuild there is no builder, and callers get an empty path.
  static const TToolpath empty;
  return Builder ? Builder->Path : empty;
}

bool TToolpathCanvas::WorkDone() const {
  // Done only when the path is built, the base is drawn and the run picture has caught up with
  // RunBefore.
  return Phase == TPhase::Ready && RunDrawn == View.RunBefore;
}

void TToolpathCanvas::Rebuild() {
  Builder = std::make_unique<TToolpathBuilder>();
  // Remembered so that Follow sees lines inserted or deleted since this read.
  BuiltLines = GCodeSender ? GCodeSender->LineCount() : 0;
  Phase = TPhase::Building;
  Base = QImage();
  Run = QImage();
  BaseDrawn = RunDrawn = 0;
  View.RunBefore = 0;
  Work.start();
  update();
}

void TToolpathCanvas::FinishWork() {
  // Follow first, so that RunBefore is current before the loop catches up with it.
  Follow();
  while (!WorkDone()) DoSlice();
  Work.stop();
}

// One slice: some lines read, or some lines drawn onto a picture.
void TToolpathCanvas::DoSlice() {
  if (!GCodeSender || !Builder) {
    Work.stop();
    return;
  }
  switch (Phase) {
    case TPhase::Building:
      // Reads up to SliceLines lines per call and returns true once every line is read; only then
      // are the picture size and scale fitted.
      if (Builder->Build(GCodeSender->Lines, SliceLines)) {
        StartDrawing();
        if (OnBuilt) OnBuilt();
      }
      break;
    case TPhase::DrawingBase: {
      // The end may pass LinesRead; the phase changes once BaseDrawn reaches it.
      const qsizetype end = BaseDrawn + SliceLines;
      DrawStrokes(Base, BaseDrawn, end, false);
      BaseDrawn = end;
      if (BaseDrawn >= Builder->Path.LinesRead) Phase = TPhase::Ready;
      break;
    }
    case TPhase::Ready:
      if (View.RunBefore < RunDrawn) {  // another run began: start the run part again
        Run.fill(Qt::transparent);
        RunDrawn = 0;
      }
      if (RunDrawn < View.RunBefore) {
        const qsizetype end = std::min(View.RunBefore, RunDrawn + SliceLines);
        DrawStrokes(Run, RunDrawn, end, true);
        RunDrawn = end;
      }
      break;
  }
  if (WorkDone()) Work.stop();
  update();
}

void TToolpathCanvas::StartDrawing() {
  // The fit uses the widget's present size, so a resize has to call this again.
  View.Fit(Builder->Path, width(), height(), Margin, LabelsLeft, LabelsBelow);
  Base = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  Base.fill(Paper);
  Run = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  // Transparent, so the run strokes lie over the base when painted.
  Run.fill(Qt::transparent);
  BaseDrawn = RunDrawn = 0;
  Phase = TPhase::DrawingBase;
}

void TToolpathCanvas::DrawStrokes(QImage& image, qsizetype firstLine, qsizetype endLine,
                                  bool run) const {
  if (image.isNull()) return;
  TToolpathTracer tracer = View;
  // A copy, so View keeps the real RunBefore; the run picture traces with the largest value and
  // the base with 0.
  tracer.RunBefore = run ? std::numeric_limits<qsizetype>::max() : 0;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen rapid(run ? RunColour : AheadRapid, 1.5, Qt::DashLine);
  QPen feed(run ? RunColour : AheadFeed, run ? 2.5 : 1.5);
  QPolygonF polygon;
  for (const TToolpathTracer::TPolyline& line : tracer.Trace(Builder->Path, firstLine, endLine)) {
    polygon.resize(qsizetype(line.Points.size()));
    for (size_t i = 0; i < line.Points.size(); ++i)
      polygon[qsizetype(i)] = QPointF(line.Points[i].X, line.Points[i].Y);
    const bool isRapid =
        line.Style == TToolpathTracer::RapidRun || line.Style == TToolpathTracer::RapidAhead;
    painter.setPen(isRapid ? rapid : feed);
    painter.drawPolyline(polygon);
  }
}

// Lines before this one have gone to the controller and been answered.
qsizetype TToolpathCanvas::LinesRun() const {
  if (!GCodeSender) return 0;
  qsizetype run = std::min(GCodeSender->CurrentLine, GCodeSender->LineCount());
  const qsizetype oldest = GCodeSender->OldestUnansweredLine();
  if (oldest >= 0) run = std::min(run, oldest);
  return std::max<qsizetype>(run, 0);
}

void TToolpathCanvas::Follow() {
  if (!GCodeSender) return;
  // Lines inserted or deleted in the G-code view: the drawing is read again.
  if (Builder && GCodeSender->LineCount() != BuiltLines) Rebuild();
  const qsizetype run = LinesRun();
  bool changed = run != View.RunBefore;
  View.RunBefore = run;
  const TCNC* cnc = GCodeSender->CNC;
  // An empty controller state means no status report yet, so no tool mark.
  const bool hasTool = cnc && !cnc->State.isEmpty();
  if (hasTool) {
    const TAxisTriple work = cnc->CurrentWorkPos();
    // Z first, as the horizontal coordinate of the drawing.
    const TPathPoint place{work.Z, work.X};
    changed = changed || !HasTool || !(place == ToolPlace);
    ToolPlace = place;
  }
  HasTool = hasTool;
  // Restarts the slices when the run grew or a Rebuild began.
  if (!WorkDone() && !Work.isActive()) Work.start();
  if (changed) update();
}

void TToolpathCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A picture of another size, or none, is not shown; plain paper is painted instead.
  if (Base.isNull() || Base.size() != size()) {
    painter.fillRect(rect(), Paper);
  } else {
    painter.drawImage(0, 0, Base);
    if (!Run.isNull()) painter.drawImage(0, 0, Run);
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(TahomaFont(16, false));
  if (Phase == TPhase::Building) {
    const qsizetype total = GCodeSender ? GCodeSender->LineCount() : 0;
    const qsizetype read = Builder ? Builder->NextLine : 0;
    painter.setPen(ExtentColour);
    painter.drawText(
        rect(), Qt::AlignCenter,
        QStringLiteral("Reading the program: %1 %").arg(total ? read * 100 / total : 0));
    return;
  }
  PaintMarks(painter);
}

// Extents, origin, tool lines and the tool, over the drawn path.
void TToolpathCanvas::PaintMarks(QPainter& painter) const {
  const TToolpath& path = Path();
  const QFontMetrics metrics(painter.font());
  if (path.HasExtents) {
    const auto low = View.ToPixel({path.MinZ, path.MinX});
    const auto high = View.ToPixel({path.MaxZ, path.MaxX});
    // X grows upwards, so the high corner gives the top edge and the low one the bottom.
    const QRectF box(QPointF(low.X, high.Y), QPointF(high.X, low.Y));
    painter.setPen(QPen(ExtentColour, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(ExtentColour);
    const int h = metrics.height();
    // Each label is centred on a 200-pixel box around its edge of the extents.
    painter.drawText(QRectF(box.left() - 100, box.bottom() + 2, 200, h), Qt::AlignCenter,
                     QStringLiteral("Z %1").arg(Millimetres(path.MinZ)));
    painter.drawText(QRectF(box.right() - 100, box.bottom() + 2, 200, h), Qt::AlignCenter,
                     QStringLiteral("Z %1").arg(Millimetres(path.MaxZ)));
    painter.drawText(QRectF(box.left() - 4 - 200, box.bottom() - h, 200, h),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("X %1").arg(Millimetres(path.MinX)));
    painter.drawText(QRectF(box.left() - 4 - 200, box.top(), 200, h),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("X %1").arg(Millimetres(path.MaxX)));
  }
  // The work origin: a cross in a circle.
  const auto origin = View.ToPixel({0, 0});
  const QPointF o(origin.X, origin.Y);
  painter.setPen(QPen(OriginColour, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(o, 7, 7);
  painter.drawLine(o - QPointF(11, 0), o + QPointF(11, 0));
  painter.drawLine(o - QPointF(0, 11), o + QPointF(0, 11));
  painter.drawText(QRectF(o.x() + 9, o.y() + 4, 80, metrics.height()), Qt::AlignLeft, "0");

  // Tool lines: a flag with the tool's number where the change happens.
  // Flags at one place are stacked.
  painter.setPen(ToolLineColour);
  std::vector<QRectF> flags;
  for (const TToolpathToolChange& change : path.ToolChanges) {
    // Tool changes without a known place are skipped, and at most 200 flags are drawn.
    if (!change.PlaceKnown || flags.size() >= 200) continue;
    const auto at = View.ToPixel(change.Place);
    const QString text = QStringLiteral("T%1").arg(change.Tool);
    QRectF flag(at.X + 3, at.Y - 24, metrics.horizontalAdvance(text) + 2, metrics.height());
    // A flag that overlaps one already drawn moves up by one text height until it is clear.
    while (std::any_of(flags.begin(), flags.end(),
                       [&](const QRectF& other) { return other.intersects(flag); }))
      flag.translate(0, -metrics.height());
    painter.drawLine(QPointF(at.X, at.Y), QPointF(at.X, flag.bottom()));
    painter.drawText(flag, Qt::AlignLeft, text);
    flags.push_back(flag);
  }

  if (HasTool) {
    const auto at = View.ToPixel(ToolPlace);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(ToolColour);
    // A tool tip pointing at its place.
    QPainterPath tip;
    // A filled triangle whose point is at the tool's place, leaning up and to the right.
    tip.moveTo(at.X, at.Y);
    tip.lineTo(at.X + 10, at.Y - 18);
    tip.lineTo(at.X + 22, at.Y - 6);
    tip.closeSubpath();
    painter.drawPath(tip);
  }
}

void TToolpathCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // While building, nothing is redrawn: StartDrawing at the end of the build uses the new size.
  if (Builder && Phase != TPhase::Building) {
    StartDrawing();
    Work.start();
  }
}

void TToolpathCanvas::mousePressEvent(QMouseEvent* event) {
  PressedAt = event->position().toPoint();
}

void TToolpathCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A press that moved more than TouchPixels (Manhattan) is a drag, not a touch; nothing is picked
  // while the path is read.
  if ((at - PressedAt).manhattanLength() > TouchPixels || Phase == TPhase::Building) return;
  // The pixel tolerance is converted by View.Scale; with Scale 4 it becomes 24 / 4 = 6.
  const qsizetype line = Path().NearestLine(View.ToPlace(at.x(), at.y()), TouchPixels / View.Scale);
  if (line >= 0 && OnLineTouched) OnLineTouched(line);
}

void TToolpathCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The tick runs only while shown; the first Follow after a show restarts any work left.
  Tick.start();
}

void TToolpathCanvas::hideEvent(QHideEvent* event) {
  Tick.stop();
  // Both timers stop, so a hidden canvas does no work.
  Work.stop();
  QWidget::hideEvent(event);
}

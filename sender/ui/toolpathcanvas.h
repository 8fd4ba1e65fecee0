#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "toolpath.h"
#include "toolpathtracer.h"

class TGCodeSender;

// The drawing of the loaded program in the lathe's plane: Z to the right,
// X upwards, rapids dashed, feeds and arcs solid, the part already run in
// green, the work origin, the extents in mm, the tool lines and the tool's
// present place from the status reports.
//
// Everything runs on the user-interface thread in slices of a few
// milliseconds: the path is built, then drawn into a picture kept for
// repaints; the run part is drawn onto a second picture as it grows. A
// repaint only copies the two pictures, so a long program never holds up
// the screen while it streams.
class TToolpathCanvas : public QWidget {
 public:
  explicit TToolpathCanvas(QWidget* parent = nullptr);
  ~TToolpathCanvas() override;

  TGCodeSender* GCodeSender = nullptr;  // not owned
  // A touch on the path chose this program line.
  std::function<void(qsizetype line)> OnLineTouched;
  // Every line of the program has been read.
  std::function<void()> OnBuilt;

  // Reads the program afresh (at every show of the view).
  void Rebuild();
  // The controller's state and the run's progress, read at every tick.
  void Follow();
  // Every slice of work done at once (tests, pictures).
  void FinishWork();
  bool WorkDone() const;

  const TToolpath& Path() const;
  const TToolpathTracer& Tracer() const { return View; }
  qsizetype RunBefore() const { return View.RunBefore; }
  // The tool's place as last reported; null before any report.
  const TPathPoint* ToolMark() const { return HasTool ? &ToolPlace : nullptr; }

  static constexpr qsizetype SliceLines = 20000;
  static constexpr int Margin = 30;       // pixels around the extents
  static constexpr int LabelsLeft = 90;   // room for the X extents
  static constexpr int LabelsBelow = 24;  // room for the Z extents
  static constexpr int TouchPixels = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  enum class TPhase { Building, DrawingBase, Ready };
  void DoSlice();
  void StartDrawing();
  void DrawStrokes(QImage& image, qsizetype firstLine, qsizetype endLine, bool run) const;
  qsizetype LinesRun() const;
  void PaintMarks(QPainter& painter) const;

  std::unique_ptr<TToolpathBuilder> Builder;
  TToolpathTracer View;
  TPhase Phase = TPhase::Ready;
  qsizetype BuiltLines = 0;  // the program's line count when it was read
  qsizetype BaseDrawn = 0;   // lines drawn onto the base picture
  qsizetype RunDrawn = 0;    // lines drawn onto the run picture
  QImage Base, Run;
  QTimer Work;  // zero-interval while slices remain
  QTimer Tick;  // 200 ms while shown
  bool HasTool = false;
  TPathPoint ToolPlace;
  QPoint PressedAt;
};

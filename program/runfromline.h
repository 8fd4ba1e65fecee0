#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "gcodeinterpreter.h"
#include "gcodeline.h"

// How a program is started at a chosen line: the modes the program has set
// by then, the tool change when another tool is in force, and an approach
// that cannot cut: X out to a safe X, Z to the line's start, then X to the
// line's start at the program's feed.
struct TRunFromLinePlan {
  qsizetype Line = -1;
  TGCodeModalState State;  // the modes in force before the line
  bool StartKnown = false;
  TPathPoint Start;      // where the line starts, in work coordinates (mm)
  double SafeX = 0;      // mm, work coordinates
  bool MidArc = false;   // the line continues an arc: the restart cannot be exact
  QString ToolLine;      // the tool line to change to first; empty: no change
  QStringList Modes;     // units, plane, system, spindle, coolant
  QStringList Approach;  // the three moves, empty when the start is unknown
  QStringList Finish;    // distance mode, motion mode and feed of the line
  QStringList Notes;     // what the operator must know, in capitals

  // Every line sent before the program's line, in order, the tool line first.
  QStringList Commands() const;
  // Sets the safe X (mm) and writes the approach again.
  void SetSafeX(double safeX);
};

// Works the plan out by following the lines before line. presentX: the
// tool's X now, in work coordinates (mm); currentToolId: the ID of the tool
// in force, empty when none.
TRunFromLinePlan PlanRunFromLine(const std::vector<TGCodeLine>& lines, qsizetype line,
                                 double presentX, const QString& currentToolId,
                                 const TGCodeInterpreter& fresh = {});

// A length for the controller: three decimals in mm, four in inches.
QString LengthText(double mm, bool inches);

/*
 * Works out how to start a program part-way. PlanRunFromLine replays every line before the chosen
 * one through a copy of the interpreter. It takes the modal state and tool place that result and
 * turns them into the controller lines of a TRunFromLinePlan: tool line, modes, approach and
 * finish, plus notes for the operator. SetSafeX rebuilds the approach alone, so the safe X can
 * change without replaying. Values are stored in mm and converted to inches for output when the
 * program's state says inches.
 */
#include "runfromline.h"

#include <algorithm>
#include <cmath>

#include "toolnumber.h"

namespace {

constexpr double MmPerInch = 25.4;

QString NumberText(double value) {
  QString text = QString::number(value, 'f', 3);
  while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.'))) text.chop(1);
  return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString FeedText(const TGCodeModalState& state) {
  return QStringLiteral("F") + NumberText(state.Inches ? state.Feed / MmPerInch : state.Feed);
}

// The line names a motion mode of its own (G0 to G3).
bool NamesMotion(const std::string& text) {
  TGCodeWords words;
  if (!words.Parse(text)) return false;
  for (size_t i = 0; i < words.Count; ++i) {
    if (words.Words[i].Letter != 'G') continue;
    // The codes are compared in tenths: 0, 10, 20 and 30 stand for G0 to G3.
    const int code = CodeTenths(words.Words[i].Value);
    if (code == 0 || code == 10 || code == 20 || code == 30) return true;
  }
  return false;
}

}  // namespace

QString LengthText(double mm, bool inches) {
  const int decimals = inches ? 4 : 3;
  double value = inches ? mm / MmPerInch : mm;
  // In inches the limit is 0.00005, so -0.00004 prints as 0.0000.
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;  // no "-0.000"
  return QString::number(value, 'f', decimals);
}

QStringList TRunFromLinePlan::Commands() const {
  QStringList commands;
  if (!ToolLine.isEmpty()) commands << ToolLine;
  return commands + Modes + Approach + Finish;
}

void TRunFromLinePlan::SetSafeX(double safeX) {
  SafeX = safeX;
  Approach.clear();
  if (!StartKnown) return;
  const bool inches = State.Inches;
  // G90 makes the approach absolute even in an incremental program; Finish restores G91
  // afterwards.
  Approach << QStringLiteral("G90 G0 X%1").arg(LengthText(SafeX, inches))
           << QStringLiteral("G0 Z%1").arg(LengthText(Start.Z, inches));
  // The last step meets the work where the program left it: at its feed.
  if (State.Feed > 0)
    Approach << QStringLiteral("G1 X%1 %2").arg(LengthText(Start.X, inches), FeedText(State));
  else
    Approach << QStringLiteral("G0 X%1").arg(LengthText(Start.X, inches));
}

TRunFromLinePlan PlanRunFromLine(const std::vector<TGCodeLine>& lines, qsizetype line,
                                 double presentX, const QString& currentToolId,
                                 const TGCodeInterpreter& fresh) {
  TRunFromLinePlan plan;
  plan.Line = line;
  // A copy, so the caller's interpreter is left as it was.
  TGCodeInterpreter interpreter = fresh;
  TLineMotion motion;
  qsizetype skipped = 0;
  // A line past the end replays the whole program.
  const qsizetype end = std::min(line, qsizetype(lines.size()));
  for (qsizetype i = 0; i < end; ++i)
    if (interpreter.Step(lines[size_t(i)].Text, i, motion) == TGCodeInterpreter::TResult::Skipped)
      ++skipped;
  const TGCodeModalState& state = interpreter.State;
  plan.State = state;
  plan.StartKnown = interpreter.ZKnown && interpreter.XKnown;
  plan.Start = interpreter.ToWork(interpreter.Place);

  // The line itself: is it an arc carrying on from one before it?
  bool lineIsArc = false, lineIsTool = false, arcModeUnnamed = false;
  if (line >= 0 && line < qsizetype(lines.size())) {
    const std::string& text = lines[size_t(line)].Text;
    // The probe steps the line on a copy, so interpreter and plan.State stay at the state before
    // the line.
    TGCodeInterpreter probe = interpreter;
    probe.Step(text, line, motion);
    lineIsArc = motion.Kind == TPathMove::ArcCW || motion.Kind == TPathMove::ArcCCW;
    // The line sets the tool itself when the probe's tool line becomes this line.
    lineIsTool = probe.State.ToolLine == line;
    arcModeUnnamed = lineIsArc && !NamesMotion(text);
  }
  // AfterArc holds for the state before the line, so MidArc needs an arc both before and on the
  // line.
  plan.MidArc = lineIsArc && interpreter.AfterArc;

  // The tool of the line, unless the line changes the tool itself.
  if (state.ToolLine >= 0 && !lineIsTool) {
    int current = -1;
    if (!currentToolId.isEmpty()) {
      // An ID that does not convert counts as no tool, leaving current at -1.
      try {
        current = ToolNumber(currentToolId);
      } catch (const TConversionError&) {
      }
    }
    if (current != state.Tool)
      plan.ToolLine = QString::fromStdString(StripGCodeText(lines[size_t(state.ToolLine)].Text));
  }

  plan.Modes << QStringLiteral("G%1 G%2 G%3")
                    .arg(state.Inches ? 20 : 21)
                    .arg(state.Plane)
                    .arg(state.CoordSystem);
  // Spindle 5 is stopped; otherwise speed and direction are sent, as in "S1200 M3".
  if (state.Spindle == 5)
    plan.Modes << QStringLiteral("M5");
  else
    plan.Modes << QStringLiteral("S%1 M%2").arg(NumberText(state.SpindleSpeed)).arg(state.Spindle);
  // With flood and mist both on, M8 and M7 are both sent and M9 is not.
  if (!state.Flood && !state.Mist) plan.Modes << QStringLiteral("M9");
  if (state.Flood) plan.Modes << QStringLiteral("M8");
  if (state.Mist) plan.Modes << QStringLiteral("M7");

  double safeX = presentX;
  // The safe X is at least the tool's present X and the highest X the program has reached so far,
  // converted to work coordinates.
  if (interpreter.MaxXKnown) {
    const TPathPoint top = interpreter.ToWork({0, interpreter.MaxX});
    safeX = std::max(safeX, top.X);
  }
  plan.SetSafeX(safeX);

  QString finish = state.Incremental ? QStringLiteral("G91") : QStringLiteral("G90");
  // The controller sets an arc mode only with a move; a feed mode needs a feed.
  if (state.Motion == 0) finish += QStringLiteral(" G0");
  // A motion mode of 2 or 3, or G1 without a feed, is left for the line itself to set.
  if (state.Motion == 1 && state.Feed > 0) finish += QStringLiteral(" G1");
  if (state.Motion == 80) finish += QStringLiteral(" G80");
  if (state.Feed > 0) finish += u' ' + FeedText(state);
  plan.Finish << finish;

  const QString number = QString::number(line);
  if (!plan.StartKnown)
    plan.Notes << QStringLiteral("THE TOOL'S PLACE BEFORE LINE %1 IS NOT KNOWN: NO APPROACH MOVES")
                      .arg(number);
  if (plan.MidArc)
    plan.Notes << QStringLiteral(
                      "LINE %1 LIES IN THE MIDDLE OF AN ARC: THE RESTART CANNOT BE EXACT")
                      .arg(number);
  if (arcModeUnnamed)
    plan.Notes << QStringLiteral(
                      "LINE %1 GOES ON IN ARC MODE WITHOUT A G2 OR G3 OF ITS OWN, WHICH "
                      "THE APPROACH ENDS: START FROM THE LINE THAT NAMES IT")
                      .arg(number);
  if (skipped > 0)
    plan.Notes << QStringLiteral("LINES BEFORE LINE %1 THAT COULD NOT BE INTERPRETED: %2")
                      .arg(number)
                      .arg(skipped);
  return plan;
}

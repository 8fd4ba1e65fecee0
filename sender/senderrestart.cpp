// Starting the program at a chosen line.
#include "gcodesender.h"

#include "cnc.h"

bool TGCodeSender::RunFromLine(const TRunFromLinePlan& plan) {
  OperatorStarts();
  if (RefuseRun()) return false;
  // The line is checked before anything changes, so a refused plan leaves the earlier preamble and
  // current line as they were.
  if (plan.Line < 0 || plan.Line >= LineCount()) {
    Messages.Add(QStringLiteral("GSENDER: LINE %1 IS NOT A LINE OF THE PROGRAM, RUN NOT STARTED")
                     .arg(plan.Line));
    return false;
  }
  Preamble = plan.Commands();
  // The new plan's commands start again from their first.
  PreambleNext = 0;
  Messages.Add(QStringLiteral("GSENDER: GCODE RUNNING FROM LINE %1").arg(plan.Line));
  BeginStreaming();
  CurrentLine = plan.Line;
  SingleStep = false;
  SendNextLines();
  return true;
}

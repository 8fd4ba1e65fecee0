// The G-code view's part in the toolpath view and in runs from the
// selected line.
#include "cnc.h"
#include "drawgrid.h"
#include "frmgcodeview.h"
#include "frmrunfromline.h"
#include "frmtoolpathview.h"
#include "gcodesender.h"
#include "grblprotocol.h"
#include "panelbox.h"
#include "programscreenparts.h"
#include "runfromline.h"

// The sender and the selection callback are handed over on every open, so the toolpath view
// follows this view's sender; a line it reports outside the grid's rows is ignored.
void TfrmGCodeView::btnToolpathClick() {
  if (!GCodeSender || !frmToolpathView) return;
  frmToolpathView->GCodeSender = GCodeSender;
  frmToolpathView->OnLineSelected = [this](qsizetype line) {
    if (line >= 0 && line < dgGCode->RowCount()) dgGCode->SetRow(line);
  };
  // Together with raise and activateWindow this also brings an already open toolpath view to the
  // front.
  frmToolpathView->show();
  frmToolpathView->raise();
  frmToolpathView->activateWindow();
}

void TfrmGCodeView::btnRunFromHereClick() {
  if (!GCodeSender || !GCodeSender->CNC || !frmRunFromLine) return;
  const qsizetype row = dgGCode->Row();
  if (row < 0 || row >= GCodeSender->LineCount()) return;
  const QString notStarted = QStringLiteral("The program was not started at line %1.").arg(row);
  // A held program also refuses the start, besides one on the machine.
  if (GCodeSender->ProgramOnMachine() || GCodeSender->Status == gcsHold) {
    ShowPanelError(this, notStarted,
                   QStringLiteral("A program is running, holds or waits for the controller's "
                                  "answers."));
    return;
  }
  const TCNC& cnc = *GCodeSender->CNC;
  if (cnc.State != Grbl::Idle) {
    ShowPanelError(this, notStarted,
                   QStringLiteral("The controller is %1; a program starts only when it is Idle.")
                       .arg(cnc.State.isEmpty() ? QStringLiteral("not answering") : cnc.State));
    return;
  }
  // The plan is built from the program, the selected row, the current work X and the current tool,
  // and is shown for confirmation before anything is sent.
  TRunFromLinePlan plan = PlanRunFromLine(GCodeSender->Lines, row, cnc.CurrentWorkPos().X,
                                          GCodeSender->CurrentTool.get());
  frmRunFromLine->TimeText = GCodeSender->Timing.FromLineText(row);
  // A declined question leaves the program and the machine untouched.
  if (!frmRunFromLine->Execute(plan)) return;
  // The controller may have left Idle while the question was open.
  if (!GCodeSender->RunFromLine(plan)) ShowPanelError(this, notStarted, GCodeSender->LastMessage());
}

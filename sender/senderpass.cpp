// Starting a run and the sending pass of TGCodeSender, with the tool step.
#include "cnc.h"
#include "gcodesender.h"

namespace {

// Clears the pass flag even when a handler called from the pass throws.
struct TPassGuard {
  bool& Flag;
  explicit TPassGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TPassGuard() { Flag = false; }
};

QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace

void TGCodeSender::RunProgram() {
  OperatorStarts();
  if (RefuseRun()) return;
  Preamble.clear();
  PreambleNext = 0;
  Messages.Add(QStringLiteral("GSENDER: GCODE RUNNING"));
  CurrentLine = 0;
  SingleStep = false;
  BeginRun(TSenderRun::TKind::Whole);
  SendNextLines();
}

void TGCodeSender::RunFromCurrentLine() {
  if (!CNC || Lines.empty() || CurrentLine < 0 || CurrentLine >= LineCount()) return;
  OperatorStarts();
  if (Status == gcsRun || Status == gcsHold || ProgramOnMachine() || StoppingMachine()) {
    Messages.Add(QStringLiteral("GSENDER: THE PROGRAM IS ALREADY RUNNING"));
    return;
  }
  // A locked controller refuses every G-code line (error:9).
  if (RefuseWhileWaitingForReset(QStringLiteral("LINE NOT SENT"))) return;
  if (CNC->State == Grbl::Alarm) {
    Messages.Add(
        QStringLiteral("GSENDER: THE CONTROLLER IS IN ALARM, LINE NOT SENT ('$H'|'$X' TO UNLOCK)"));
    return;
  }
  Preamble.clear();
  PreambleNext = 0;
  BeginRun(SingleStep ? TSenderRun::TKind::SingleLine : TSenderRun::TKind::FromLine);
  SendNextLines();
}

bool TGCodeSender::RunFromLine(const TRunFromLinePlan& plan) {
  OperatorStarts();
  if (RefuseRun()) return false;
  if (plan.Line < 0 || plan.Line >= LineCount()) {
    Messages.Add(QStringLiteral("GSENDER: LINE %1 IS NOT A LINE OF THE PROGRAM, RUN NOT STARTED")
                     .arg(plan.Line));
    return false;
  }
  // The commands that restore the modes are checked as program lines are:
  // mist restored on a build without it would be refused mid-start.
  for (const QString& command : plan.Commands()) {
    const std::string text = command.toStdString();
    if (FindRunFault(text).Kind == TLineFault::None) continue;
    Messages.Add(QStringLiteral("GSENDER: A RUN FROM LINE %1 STARTS WITH \"%2\", WHICH THIS "
                                "CONTROLLER CANNOT TAKE, RUN NOT STARTED")
                     .arg(plan.Line)
                     .arg(command));
    return false;
  }
  Preamble = plan.Commands();
  PreambleNext = 0;
  Messages.Add(QStringLiteral("GSENDER: GCODE RUNNING FROM LINE %1").arg(plan.Line));
  CurrentLine = plan.Line;
  SingleStep = false;
  BeginRun(TSenderRun::TKind::FromLine);
  SendNextLines();
  return true;
}

void TGCodeSender::SendNextLines() {
  // After a lost answer nothing is sent until the operator has chosen.
  if (Status != gcsRun || !Run.Streaming() || !CNC || Watch.AnswerLost()) return;
  // A pass asked for from inside a pass (an answer handled while the tool
  // prompt is open, a resume given from the prompt) is folded into the
  // running one, which takes another round when it would end.
  if (InPass) {
    PassAgain = true;
    return;
  }
  // Every line of the read is handled first: an error after an "ok" in the
  // same read must stop the run before another line goes out.
  if (CNC->HandlingInput() && !InInputHandled) {
    PassDue = true;
    return;
  }
  TPassGuard guard(InPass);
  do {
    PassAgain = false;
    RunPass();
  } while (PassAgain && Status == gcsRun && Run.Streaming());
}

void TGCodeSender::HandleInputHandled() {
  if (!PassDue) return;
  PassDue = false;
  TPassGuard guard(InInputHandled);
  SendNextLines();
}

bool TGCodeSender::Queue(const QString& line, const QString& tag, quint32 run) {
  if (!CNC || !CNC->SendCommand(line, tag, run)) return false;
  OffsetCheck.LineWritten(line);
  // A move from the place not yet known: its end is not known either.
  if (Grbl::LineMayMove(line)) ParserAnchorDue = false;
  RefusedPlay.LineWritten(line, Run.SingleLine() && run == Run.Id && run != 0);
  return true;
}

void TGCodeSender::RunPass() {
  for (;;) {
    // A reset, a stop or a lost connection during a prompt ends the pass.
    if (!Run.Streaming()) return;
    // A one-line play sends its one line (a resume after a hold asks for a
    // pass all the same); it ends here when its answer was let go as lost.
    if (Run.SingleLine() && Run.SentAny) {
      if (!RunLinesPending()) EndSingleLine(gcsIdle);
      return;
    }
    const bool preamble = PreambleNext < Preamble.size();
    if (!preamble && CurrentLine >= LineCount()) {
      FinishRun();
      return;
    }
    std::string text;
    if (!NextText(preamble, text)) return;
    if (IsToolLine(text)) {
      const TToolStep step = ToolStep(Latin1(text));
      if (step == TToolStep::EndPass) return;
      if (step == TToolStep::NextTurn) continue;
      if (!Run.Streaming() || CurrentLine >= LineCount()) return;
    } else if (ToolChange.State() != tcsNone) {
      // The tool line the stream waited at was edited into another line:
      // the change is forgotten and the line goes out like any other.
      ToolChange.SetState(tcsNone);
      ToolChange.SyncUsed();
    }
    qsizetype& next = preamble ? PreambleNext : CurrentLine;
    if (text.empty()) {
      ++next;
      // A one-line play of a line that sends nothing leaves the sender as
      // it was.
      if (Run.SingleLine()) {
        EndSingleLine(StatusBeforePlay);
        return;
      }
      continue;
    }
    const QString tag =
        preamble ? QString::fromLatin1(RestartTag) : Lines[size_t(next)].NumberText();
    if (!Queue(Latin1(text), tag, Run.Id)) return;  // the budget is full: the next answer goes on
    if (!Run.Streaming()) return;                   // the connection was lost while writing
    Run.SentAny = true;
    ++next;
    if (Run.SingleLine()) return;
  }
}

// The text the turn sends: a line of the preamble, or the program line as
// the controller is to get it. A line that cannot reach the controller as
// written stops the run before it, as an error would.
bool TGCodeSender::NextText(bool preamble, std::string& text) {
  if (preamble) {
    text = Preamble[PreambleNext].toStdString();
    return true;
  }
  const TGCodeLine& line = Lines[size_t(CurrentLine)];
  const TLineFault fault = FindRunFault(line.Text);
  if (fault.Kind == TLineFault::None) {
    text = ControllerText(line.Text);
    return true;
  }
  const bool onMachine = Run.SentAny;
  StopRun(LineFaultText(line, fault));
  // What the controller already has would run on, with the spindle and the
  // coolant on: the machine is held and reset as after an error.
  if (onMachine && !StoppingMachine()) StopMachine();
  return false;
}

TGCodeSender::TToolStep TGCodeSender::ToolStep(const QString& cleaned) {
  switch (ToolChange.State()) {
    case tcsNone:
      ToolChange.SetState(tcsWaiting);
      ToolChange.SyncUsed();
      [[fallthrough]];
    case tcsWaiting:
      return PromptAtRest(cleaned);
    case tcsPrompting:
      return TToolStep::EndPass;
    case tcsConfirmed:
      ToolChange.SetState(tcsNone);
      if (Run.SingleLine()) {
        // One play of a tool line, one prompt: the tool is in force and the
        // line counts as done; nothing else goes out.
        ++CurrentLine;
        EndSingleLine(gcsIdle);
        return TToolStep::EndPass;
      }
      Messages.Add(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE"));
      NoteToolChange(cleaned);
      return TToolStep::SendLine;
    case tcsAbandoned:
      return TToolStep::EndPass;
  }
  return TToolStep::EndPass;
}

// The operator is asked only with the machine at rest (see
// TToolChangeSequence): every line before the tool line answered, "G4 P0"
// answered, then a report made after it showing Idle.
TGCodeSender::TToolStep TGCodeSender::PromptAtRest(const QString& cleaned) {
  switch (ToolChange.Sync()) {
    case TToolChangeSequence::TSync::None:
      // A one-line play does not wait for earlier answers: the "G4 P0"
      // queues behind them and answers after them.
      if (!Run.SingleLine() && !CNC->PendingCommands.empty()) return TToolStep::EndPass;
      // Refused by the budget: the next answer comes back here.
      ToolChange.StartSync(QLatin1String(ToolSyncTag), Run.Id);
      return TToolStep::EndPass;
    case TToolChangeSequence::TSync::Dwell:
    case TToolChangeSequence::TSync::Settling:
      return TToolStep::EndPass;
    case TToolChangeSequence::TSync::Settled:
      break;
  }
  ToolChange.SetState(tcsPrompting);
  bool changed = false;
  try {
    changed = OnToolChangeRequest && OnToolChangeRequest(cleaned);
  } catch (...) {
    ToolChange.SetState(tcsAbandoned);
    ToolChange.SyncUsed();
    StopRun(QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
    throw;
  }
  ToolChange.SyncUsed();
  // A run stopped while the prompt was open (lost connection, reset) does
  // not go on, whatever the answer.
  if (changed && Run.Streaming()) {
    ToolChange.SetState(tcsConfirmed);
    return TToolStep::NextTurn;
  }
  ToolChange.SetState(tcsAbandoned);
  // Refused on the prompt: the operator's stop.
  if (!changed)
    CloseRecord(TRunRecord::TEnding::Stopped, QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
  StopRun(QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
  return TToolStep::EndPass;
}

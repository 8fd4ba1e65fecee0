// How TGCodeSender follows the controller: answers, messages, greetings,
// status reports and state changes, and the loss of the connection.
#include <QTimer>

#include <utility>

#include "cnc.h"
#include "gcodesender.h"
#include "grblprotocol.h"
#include "mlt.h"

namespace {

bool IsProgramTag(const QString& tag) {
  return !tag.contains(u'#');
}

}  // namespace

// ---- Answers

void TGCodeSender::RecordResponse(const QString& tag, const QString& line) {
  // An answer is progress; one that comes for an entry taken as lost
  // leaves one entry fewer to let go.
  Watch.AnswerCame();
  JogAnsweredLast = tag == QLatin1String(JogTag);
  if (!IsProgramTag(tag)) return;
  const TPendingCommand* entry = CNC ? CNC->AnswerBeingHandled() : nullptr;
  // A line of the program loaded before this one.
  if (entry && entry->Run < FirstRunOfProgram) return;
  if (!entry || entry->Run == Run.Id) Run.LastAnsweredLine = tag;
  const qsizetype index = FindLine(tag);
  if (index < 0) return;
  if (entry && entry->Run == Run.Id) Timing.Answered(index, Clock());
  Lines[size_t(index)].SetResponse(line);
  if (OnLineAnswered) OnLineAnswered(index);
}

void TGCodeSender::HandleOk(const QString& tag, const QString& line) {
  Log.Add(QStringLiteral("%1 (%2)").arg(line, tag));
  // The controller refuses G-code while it jogs: a G-code line it took
  // shows every jog before it ended, and a cancel from now on cuts none
  // short (unless a jog was written after that line).
  const TPendingCommand* entry = CNC ? CNC->AnswerBeingHandled() : nullptr;
  if (JogMayRun && entry && !entry->Command.startsWith(u'$') &&
      !CommandPending(QLatin1String(JogTag)))
    JogsEnded();
  // The parser's point moves with the lines the controller took; a line it
  // refused leaves it where it was.
  if (entry) ParserTook(entry->Command);
  if (tag == QLatin1String(JogTag)) JogTakenIn();
  const bool playedLine =
      Run.SingleLine() && Run.Streaming() && IsProgramTag(tag) && AnswerOfThisRun();
  RecordResponse(tag, line);
  if (tag.contains(QLatin1String(HomeTag))) HomingEnded();
  if (tag == QLatin1String(ToolSyncTag)) ToolChange.SyncAnswered();
  // A one-line play ends with its line's answer.
  if (playedLine) EndSingleLine(gcsIdle);
  if (Status == gcsRun) SendNextLines();
}

void TGCodeSender::HandleFailure(const QString& tag, const QString& line, const TMLT* catalog,
                                 bool isError) {
  const bool ofThisRun = AnswerOfThisRun();
  RecordResponse(tag, line);
  if (isError) {
    ToolOffsetRefused(tag);
    if (const TPendingCommand* entry = CNC ? CNC->AnswerBeingHandled() : nullptr)
      Parser.LineRefused(entry->Command.toLatin1().toStdString());
    // Every jog written since a cancel refused: the cancel cut nothing.
    if (tag == QLatin1String(JogTag) && !CommandPending(QLatin1String(JogTag)))
      JogCutUnknown = false;
    if (ofThisRun && Run.SingleLine() && IsProgramTag(tag)) RefusedPlay.Refused();
  }
  const QString code = ExtractField(u':', line, 2);
  const QString text = catalog ? catalog->Lookup(code) : QStringLiteral("<?%1?>").arg(code);
  // A refused setting write names the setting rather than its tag.
  const QString setting = CNC ? CNC->SettingOfTag(tag) : QString();
  const QString message = setting.isEmpty()
                              ? QStringLiteral("Line %1 - %2 (%3)").arg(tag, line, text)
                              : QStringLiteral("Setting %1 - %2 (%3)").arg(setting, line, text);
  Log.Add(message);
  if (tag == QLatin1String(ToolSyncTag) && !ofThisRun) ToolChange.Forget();
  const bool runOnMachine = (ofThisRun && Run.Id != 0) || Run.Streaming();
  if (runOnMachine) {
    // Later failures of a stopped run's lines follow from the first.
    if (Run.Stopped()) return;
    const bool moreOnMachine = !Run.SingleLine() || RunLinesPending();
    Run.Failed = true;
    StopRun(message);
    // The controller would go on with the lines it has buffered: the
    // machine is held at once and the controller reset when the hold is
    // complete. An alarm has stopped the machine already.
    if (isError && moreOnMachine && !StoppingMachine()) StopMachine();
    return;
  }
  // A setting the controller refused changes nothing else.
  if (setting.isEmpty()) SetStatus(gcsStop);
  ShowRunEnd(message);
}

void TGCodeSender::HandleError(const QString& tag, const QString& line) {
  HandleFailure(tag, line, ErrorCatalog.get(), true);
}

void TGCodeSender::HomingEnded() {
  if (OnHomed) OnHomed();
  SetStatus(gcsIdle);
}

void TGCodeSender::HandleAlarm(const QString& tag, const QString& line) {
  HandleFailure(tag, line, AlarmCatalog.get(), false);
}

// ---- Lines the controller pushes

void TGCodeSender::HandleMessage(const QString& line) {
  Log.Add(line);
  QString text = line;
  text.remove(u'[').remove(u']').replace(QLatin1String("MSG:"), QLatin1String("MESSAGE: "));
  Messages.Add(text);
  if (text.contains(QLatin1String("Reset to continue"))) {
    // After a limit alarm the controller answers nothing until it is reset.
    const QString alarm = CNC ? CNC->LastAlarm : QString();
    const QString code = ExtractField(u':', alarm, 2);
    Watch.WaitForReset(alarm.isEmpty() || !AlarmCatalog
                           ? alarm
                           : QStringLiteral("%1 (%2)").arg(alarm, AlarmCatalog->Lookup(code)));
    SetStatus(gcsReset);
  }
}

void TGCodeSender::HandleSent(const QString& text) {
  if (!ShowState && text.contains(u'?')) return;
  // The link shows each write with its line feed; the log keeps lines.
  Log.Add(text.endsWith(u'\n') ? text.chopped(1) : text);
}

void TGCodeSender::HandleLine(const QString& line) {
  if (line.contains(QLatin1String("Grbl"))) {
    // The controller greets after every reset: its G92 offset is gone, and
    // so is every line it had buffered. A reset that stopped the machine
    // after a failure was asked for; any other stops a run under way.
    CurrentTool = NoTool;
    ToolOffsetsUnknown = false;
    Parser.Forget();
    Watch.ResetDone();
    // A reset the panel did not ask for, in the middle of a run: lines sent
    // after the controller's last answer may have reached it after the reset
    // and run without the tool offset. The machine is stopped again at once.
    // So it is when a tool's G92 line is unanswered: it may have come after
    // the reset, and its offsets be in force with no tool known.
    bool stopAgain = false;
    if (!Stopper.Resetting()) {
      bool offsetOnTheWay = false;
      for (const TPendingCommand& entry :
           CNC ? CNC->PendingCommands : std::deque<TPendingCommand>())
        offsetOnTheWay = offsetOnTheWay || entry.Tag.startsWith(QLatin1String("#tooloffset"));
      stopAgain = ((Run.Streaming() && !UnansweredLines().isEmpty()) || offsetOnTheWay) && CNC &&
                  CNC->Connected();
      InterruptRun(QStringLiteral("GSENDER: CONTROLLER WAS RESET"),
                   stopAgain
                       ? QStringLiteral("; THE MACHINE IS HELD AND THE CONTROLLER RESET AGAIN")
                       : QString());
    }
    if (CNC) CNC->PendingCommands.clear();
    ForgetMachineWaits();
    // Nothing holds or homes after a reset: a hold shown with no run (a
    // Continue that found the door open) or a homing would stay for ever.
    HoldNoticeOwed = false;
    StateReadBeforeReset = true;
    if (Status == gcsHold || Status == gcsHome) SetStatus(gcsStop);
    ParserSetToMachine();
    if (stopAgain) StopMachine();
  }
  if (line.contains(QLatin1String("OPT:"))) ReportLinesWithoutFeature();
  if (!ShowState && line.contains(u'<') && line.contains(u'>')) return;
  Log.Add(line);
}

// ---- Status reports

void TGCodeSender::HandleStatusReport(const QString& report) {
  Watch.Answered();
  if (JogMayRun && CNC && CNC->State == Grbl::Idle && !CommandPending(QLatin1String(JogTag)))
    JogsEnded();
  if (OnStatusUpdate) OnStatusUpdate(report);
  // A report read after the port failed tells of a controller that is gone:
  // it opens no notice whose buttons would send.
  if (CNC && CNC->ConnectionLost) return;
  // The first state after a reset is news even in the same word: the door
  // closed again (Door:0) across a reset still waits for the operator.
  if (StateReadBeforeReset) HandleStateChanged();
  FollowRecord();
  FollowToolOffset();
  FollowRefusedPlay();
  FollowParserAnchor();
  FollowMachine();
  FollowFinish();
  FollowPlannerSettings();
  Watch.FollowReport(!StoppingMachine() && ToolChange.State() != tcsPrompting);
}

// What the sender waits for in the controller's reports: the completed
// hold that allows a reset or a resume, and the machine at rest before a
// tool offset.
void TGCodeSender::FollowMachine() {
  Stopper.FollowReport();
  if (ToolChange.FollowReport()) ToolChangeSettled();
}

void TGCodeSender::ToolChangeSettled() {
  if (ToolChange.Offer) {
    const TCNCToolPtr tool = ToolChange.Offer;
    ToolChange.Offer.reset();
    if (!Run.Streaming()) {
      ToolChange.SyncUsed();
      SendToolOffset(tool);
      return;
    }
    // A one-line play started meanwhile: the rest is its own, and its tool
    // line changes the tool.
    Messages.Add(QStringLiteral(
                     "GSENDER: TOOL %1 NOT SET: A PROGRAM IS RUNNING; ITS TOOL LINES CHANGE TOOLS")
                     .arg(tool->ID));
  }
  SendNextLines();
}

bool TGCodeSender::HoldIsNews() const {
  // A hold caused by the tool-change prompt itself does not count, nor the
  // hold of a resume or a stop under way. An abandoned change is over: a
  // hold or the door after it (until the next run) is the operator's.
  const TToolChangeState tool = ToolChange.State();
  return tool != tcsPrompting && tool != tcsConfirmed && !Stopper.Resuming() && !StoppingMachine();
}

void TGCodeSender::HandleStateChanged() {
  // A state read after the port failed is of a controller that is gone.
  if (!CNC || CNC->ConnectionLost) return;
  StateReadBeforeReset = false;
  const QString& state = CNC->State;
  // A Continue that found the door open (the state word may have been
  // stale: a reset or a closed door since) closed the notice: the next hold
  // opens it again.
  if (Grbl::IsHold(state) && HoldIsNews()) {
    if (std::exchange(HoldNoticeOwed, false))
      RaiseHold();
    else
      SetStatus(gcsHold);
  }
  // Behind the door the machine waits for "~" once the door is closed
  // (Door:0), also when nothing ran: that is when the operator can go on.
  // While the door is open (or the machine parks) Continue could do nothing.
  if (state == Grbl::DoorClosedReady && HoldIsNews()) {
    HoldNoticeOwed = false;
    RaiseHold();
  }
  if (state == Grbl::Alarm) SetStatus(gcsAlarm);
}

// The hold notice opens (again, when the status is gcsHold already).
void TGCodeSender::RaiseHold() {
  if (ToolChange.State() == tcsPrompting || StoppingMachine()) return;
  if (Status != gcsHold) {
    SetStatus(gcsHold);
  } else if (OnSenderStatusChange) {
    OnSenderStatusChange();
  }
}

// From the event loop, not from inside the handling that found the hold
// persisting, so the controller's input keeps flowing.
void TGCodeSender::ShowHold() {
  QTimer::singleShot(0, &StatusTimer, [this] { RaiseHold(); });
}

void TGCodeSender::StopMachine() {
  if (!Stopper.Stop()) return;
  // No report will tell of the hold: the reset is the one way left.
  if (Watch.Silent()) ResetUnreportedStop();
}

// The machine runs a line the panel took as refused: the answers are out of
// step with the lines, and nothing the panel shows can be trusted until the
// controller has started over.
void TGCodeSender::FollowRefusedPlay() {
  if (!RefusedPlay.FollowReport()) return;
  Parser.AnswersMayHaveShifted();
  Tell(
      QStringLiteral("GSENDER: THE MACHINE MOVES THOUGH THE PLAYED LINE WAS TAKEN AS REFUSED (AN "
                     "ANSWER WAS LOST), THE MACHINE IS HELD AND THE CONTROLLER RESET"));
  if (!StoppingMachine()) StopMachine();
}

void TGCodeSender::ResetUnreportedStop() {
  Tell(QStringLiteral("GSENDER: NO REPORT SINCE THE HOLD; THE CONTROLLER IS RESET TO STOP IT"));
  Stopper.ResetUnreported();
}

// ---- Interruptions

void TGCodeSender::HandleConnectionLost(const QString& reason) {
  Log.Add(reason);
  Messages.Add(reason);  // the link's own words: what failed, on which port
  Watch.Forget();
  CloseRecord(TRunRecord::TEnding::ConnectionLost, reason);
  // Named again when the controller is back: that run is not resumed.
  if (ProgramOnMachine()) {
    const QStringList unanswered = UnansweredLines();
    RunLostAtLine = unanswered.isEmpty() ? QString::number(CurrentLine) : unanswered.first();
  }
  InterruptRun(QStringLiteral("GSENDER: CONNECTION TO THE CONTROLLER LOST"));
  if (CNC) CNC->PendingCommands.clear();
  ForgetMachineWaits();
  if (ToolChange.State() == tcsWaiting) ToolChange.SetState(tcsAbandoned);
  if (Status == gcsHome || Status == gcsRun || Status == gcsHold) SetStatus(gcsStop);
  if (OnConnectionLost) OnConnectionLost(reason);
}

void TGCodeSender::HandleWriteFault(const QString&, bool lineCut) {
  if (Run.Streaming()) {
    Run.Failed = true;
    StopRun(QStringLiteral("GSENDER: WRITING TO THE CONTROLLER FAILED, RUN STOPPED AT LINE %1")
                .arg(CurrentLine));
  }
  if (!lineCut || StoppingMachine()) return;
  // The controller holds the first part of a line and would join it to the
  // next: only a reset drops it, and a reset keeps the position only in a
  // completed hold.
  Messages.Add(QStringLiteral(
      "GSENDER: A COMMAND WENT OUT ONLY IN PART, THE MACHINE IS HELD AND THE CONTROLLER RESET"));
  StopMachine();
}

void TGCodeSender::HandleCountMismatch(const QString&) {
  if (!Run.Streaming() && !RunLinesPending()) return;  // the link's own message tells it
  Run.Failed = true;
  const QString found = QStringLiteral(
      "GSENDER: THE CONTROLLER HOLDS MORE THAN THE PANEL COUNTS AS SENT (AN ANSWER WAS TAKEN THAT "
      "WAS NONE), ");
  // In an alarm nothing runs and no hold comes: the lines it holds are
  // answered without running, and no reset is needed.
  if (CNC && Grbl::StandsWithoutHold(CNC->State)) {
    StopRun(found +
            QStringLiteral("RUN STOPPED AT LINE %1; THE CONTROLLER IS IN %2 AND RUNS NOTHING")
                .arg(CurrentLine)
                .arg(CNC->State.toUpper()));
  } else {
    StopRun(found + QStringLiteral("THE MACHINE IS HELD AND THE CONTROLLER RESET, RUN STOPPED AT "
                                   "LINE %1")
                        .arg(CurrentLine));
  }
  if (!StoppingMachine()) StopMachine();
}

// Stops a run whose remaining answers will never come. The message names
// the lines sent after the last one the controller answered: it may have
// run them.
void TGCodeSender::InterruptRun(const QString& what, const QString& also) {
  if (!Run.Streaming() && !RunLinesPending()) return;
  const QStringList unanswered = UnansweredLines();
  QString stopped;
  if (unanswered.isEmpty()) {
    stopped = QStringLiteral("RUN STOPPED AT LINE %1").arg(CurrentLine);
  } else {
    const QString sent =
        unanswered.size() == 1
            ? QStringLiteral("LINE %1 WAS SENT").arg(unanswered.first())
            : QStringLiteral("LINES %1 TO %2 WERE SENT").arg(unanswered.first(), unanswered.last());
    stopped = Run.LastAnsweredLine.isEmpty()
                  ? QStringLiteral("RUN STOPPED: %1 AND MAY HAVE RUN, NONE WAS ANSWERED").arg(sent)
                  : QStringLiteral(
                        "RUN STOPPED: %1 AFTER LINE %2, THE LAST ONE ANSWERED, AND "
                        "MAY HAVE RUN")
                        .arg(sent, Run.LastAnsweredLine);
  }
  if (CNC) CNC->PendingCommands.clear();
  StopRun(QStringLiteral("%1, %2%3").arg(what, stopped, also));
}

// After a reset or a lost connection nothing that was awaited will come.
void TGCodeSender::ForgetMachineWaits() {
  Stopper.Forget();
  ToolChange.Forget();
  OffsetCheck.Forget();
  RefusedPlay.Forget();
  ParserAnchorDue = false;
  Watch.LostAnswersLetGo();
}

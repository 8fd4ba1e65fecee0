// The run state of TGCodeSender: the status, the start and end of every
// run, the message that ended it, and what the screens ask.
#include "gcodesender.h"
#include "monotonicclock.h"

#include <QElapsedTimer>

#include "cnc.h"
#include "grblprotocol.h"
#include "mlt.h"

namespace {

// Tags holding '#' are left out wherever pending entries are matched to program lines.
bool IsProgramTag(const QString& tag) {
  return !tag.contains(u'#');
}

}  // namespace

// CurrentTool starts as the shared empty NoTool rather than null. Stopper and Watch receive CNC
// and Clock by reference, as TControllerWatch keeps them, so they see values assigned later, such
// as Clock below.
TGCodeSender::TGCodeSender()
    : NoTool(std::make_shared<TCNCTool>()),
      CurrentTool(NoTool),
      ReferenceTool(std::make_shared<TCNCTool>()),
      Stopper(CNC, Clock),
      Watch(CNC, Clock),
      ToolChange(CNC),
      OffsetCheck(CNC),
      RefusedPlay(CNC) {
  ReferenceTool->ID = QStringLiteral("TBS");
  // ClockEpoch pairs the monotonic clock with the wall time once. Now is that epoch plus monotonic
  // milliseconds, so it does not jump when the wall clock is changed.
  Clock = MonotonicMs;
  ClockEpoch = QDateTime::currentDateTime().addMSecs(-Clock());
  // The poll runs every PollMs, the interval Watch uses to spot a busy gap of more than two polls.
  StatusTimer.setInterval(int(TControllerWatch::PollMs));
  QObject::connect(&StatusTimer, &QTimer::timeout, &StatusTimer, [this] { PollStatus(); });
  Stopper.OnHoldPersists = [this] { ShowHold(); };
  // The notice opens again once the door is closed (Door:0).
  Stopper.OnDoorOpen = [this] {
    Tell(QStringLiteral("GSENDER: THE DOOR IS OPEN: CLOSE IT, THEN TOUCH CONTINUE"));
  };
  Stopper.OnStopBehindDoor = [this] {
    Tell(
        QStringLiteral("GSENDER: THE DOOR WAS OPENED, THE CONTROLLER IS RESET RATHER THAN RESUMED "
                       "SO THAT THE SPINDLE AND COOLANT DO NOT START AGAIN"));
  };
  Watch.OnAnsweringChange = [this](bool say) {
    if (say)
      Tell((Watch.Silent() ? QStringLiteral("GSENDER: CONTROLLER NOT ANSWERING ON %1")
                           : QStringLiteral("GSENDER: CONTROLLER ANSWERING AGAIN ON %1"))
               .arg(PortName()));
    if (OnAnsweringChange) OnAnsweringChange();
    // When the controller falls silent during a stop that is not yet a reset, the stop is handed
    // to ResetUnreportedStop.
    if (Watch.Silent() && Stopper.Stopping() && !Stopper.Resetting()) ResetUnreportedStop();
  };
  Watch.OnAnswerLost = [this] { ReportLostAnswer(); };
  Timing.OnReady = [this] {
    if (OnEstimateReady) OnEstimateReady();
  };
}

TGCodeSender::~TGCodeSender() = default;

QDateTime TGCodeSender::Now() const {
  return ClockEpoch.addMSecs(Clock());
}

// ---- Status

void TGCodeSender::SetStatus(TGCodeSenderStatus status) {
  if (status == Status) return;
  // Records what the hold interrupted; an equal status has already returned above, so a repeated
  // hold does not overwrite it.
  if (status == gcsHold) StatusBeforeHold = Status;
  Status = status;
  // Run timing pauses during a hold and during a tool change.
  Timing.SetPaused(status == gcsHold || status == gcsToolChange, Clock());
  // Any status but running or holding ends the streaming of a run (an
  // alarm, a reset asked for by the controller, a homing's answer).
  if (status != gcsRun && status != gcsHold && Run.Streaming()) {
    Run.Phase = TSenderRun::TPhase::Stopped;
    EndTime = Now();
    CloseRecord(TRunRecord::TEnding::Failed, LastMessage());
  }
  if (OnSenderStatusChange) OnSenderStatusChange();
}

double TGCodeSender::Progress() const {
  if (Lines.empty()) return 0;
  // For example, 250 of 1000 lines gives 25.
  return double(CurrentLine) / double(Lines.size()) * 100.0;
}

qint64 TGCodeSender::ElapsedTime() const {
  if (StartTime.isNull()) return 0;
  // A finished run stops the clock only once the machine has stood; until then the elapsed time
  // runs to Now.
  const bool ended =
      Status == gcsIdle || Status == gcsStop || (Status == gcsFinish && Timing.HasStood());
  const QDateTime end = ended ? EndTime : Now();
  if (end.isNull()) return 0;
  // Clamped so that a start later than the end never shows a negative time.
  return std::max<qint64>(0, StartTime.msecsTo(end));
}

bool TGCodeSender::MachineFinishing() const {
  return Status == gcsFinish && Run.Phase == TSenderRun::TPhase::AllSent && !Timing.HasStood();
}

qsizetype TGCodeSender::LinesExecuted() const {
  // Lines sent in this run but still unanswered are not counted; for example, CurrentLine 120 with
  // 3 unanswered gives 117.
  return std::max<qsizetype>(0, CurrentLine - UnansweredLines().size());
}

double TGCodeSender::SecondsLeft() const {
  // -1 means no estimate: the run is neither streaming nor waiting for the machine to finish.
  if (Run.Phase != TSenderRun::TPhase::Streaming && !MachineFinishing()) return -1;
  return Timing.SecondsLeft(Clock());
}

void TGCodeSender::ProgramEdited() {
  Timing.Restart(Lines, CNC ? PlannerSettingsOf(*CNC) : TPlannerSettings{});
}

void TGCodeSender::FollowPlannerSettings() {
  if (!CNC) return;
  const TPlannerSettings settings = PlannerSettingsOf(*CNC);
  // Only a change in planner settings restarts the estimate.
  if (!(settings == Timing.Settings())) Timing.Restart(Lines, settings);
}

// A finished run ends when its machine stands: every line answered, and a
// report made after the last answer says Idle.
void TGCodeSender::FollowFinish() {
  if (!MachineFinishing() || !CNC || RunLinesPending()) return;
  // ReportSinceLastAnswer keeps an Idle state taken from a report older than the last answer from
  // ending the run.
  if (CNC->State != Grbl::Idle || !CNC->ReportSinceLastAnswer()) return;
  EndTime = Now();
  Timing.Stood();
  CloseRecord(TRunRecord::TEnding::Finished, QStringLiteral("GSENDER: GCODE FINISHED"), EndTime);
}

// ---- Start and end of a run

bool TGCodeSender::RefuseRun() {
  // After a reset nothing is written until the controller has greeted.
  if (CNC && CNC->LinesHeldBack()) {
    Messages.Add(
        QStringLiteral("GSENDER: THE CONTROLLER HAS NOT GREETED SINCE ITS RESET, RUN NOT STARTED"));
    return true;
  }
  if (RefuseWhileWaitingForReset(QStringLiteral("RUN NOT STARTED"))) return true;
  if (!CNC || CNC->State != Grbl::Idle) {
    Messages.Add(QStringLiteral("GSENDER: YOU CAN RUN GCODE ONLY IN IDLE MODE"));
    return true;
  }
  // The state word stays "Idle" until the next report: a second touch on
  // Run must not start the program again behind the first.
  if (Status == gcsRun || Status == gcsHold || Status == gcsToolChange || Run.Streaming()) {
    Messages.Add(QStringLiteral("GSENDER: THE PROGRAM IS ALREADY RUNNING"));
    return true;
  }
  // A command of any kind still owed an answer, a program entry on the machine, or a stop under
  // way blocks the start.
  if (!CNC->PendingCommands.empty() || ProgramOnMachine() || StoppingMachine()) {
    Messages.Add(QStringLiteral(
        "GSENDER: THE CONTROLLER HAS NOT ANSWERED EVERY COMMAND YET, RUN NOT STARTED"));
    return true;
  }
  if (Lines.empty()) {
    Messages.Add(QStringLiteral("GSENDER: NO GCODE LOADED"));
    return true;
  }
  return false;
}

void TGCodeSender::BeginRun(TSenderRun::TKind kind) {
  Run.Begin(kind);
  ToolChange.SetState(tcsNone);
  ToolChange.SyncUsed();
  StatusBeforePlay = Status;
  // For a single line, PlayBegan receives whether the controller stood idle with a fresh report,
  // nothing pending, no jog, no stop and no homing before.
  if (kind == TSenderRun::TKind::SingleLine)
    RefusedPlay.PlayBegan(CNC && CNC->State == Grbl::Idle && CNC->ReportSinceLastAnswer() &&
                          CNC->PendingCommands.empty() && !JogMayRun && !StoppingMachine() &&
                          StatusBeforePlay != gcsHome);
  StartTime = Now();
  EndTime = QDateTime();
  // Timing starts from CurrentLine, so a run started in the middle of the program is estimated
  // from there.
  Timing.Begin(CurrentLine, Clock());
  OpenRecord();
  // SetStatus comes last, so listeners see the run, its start time and its record already set up.
  SetStatus(gcsRun);
}

void TGCodeSender::StopRun(const QString& message, TGCodeSenderStatus status) {
  // EndTime is set only for a run that was sent; a stop outside a run keeps the times it had.
  if (Run.Phase == TSenderRun::TPhase::Streaming || Run.Phase == TSenderRun::TPhase::AllSent) {
    Run.Phase = TSenderRun::TPhase::Stopped;
    EndTime = Now();
  }
  CloseRecord(TRunRecord::TEnding::Failed, message);
  SetStatus(status);
  ShowRunEnd(message);
}

void TGCodeSender::FinishRun() {
  Run.Phase = TSenderRun::TPhase::AllSent;
  EndTime = Now();
  // AllSent is set before gcsFinish, so MachineFinishing holds and FollowFinish can end the run
  // once the machine stands.
  SetStatus(gcsFinish);
  Messages.Add(QStringLiteral("GSENDER: GCODE FINISHED"));
}

void TGCodeSender::EndSingleLine(TGCodeSenderStatus status) {
  Run.Phase = TSenderRun::TPhase::AllSent;
  EndTime = Now();
  SetStatus(status);
}

// The first reason since the operator last started something stays: what
// follows from it (an abandoned tool change after a lost connection, the
// controller's own messages) goes to Messages only.
void TGCodeSender::ShowRunEnd(const QString& message) {
  Messages.Add(message);
  if (RunEndMessage.isEmpty()) RunEndMessage = message;
}

QString TGCodeSender::LastMessage() const {
  // Without a kept run-end reason, the newest message is returned.
  return RunEndMessage.isEmpty() ? Messages.Last() : RunEndMessage;
}

// ---- What the screens ask

bool TGCodeSender::ProgramOnMachine() const {
  // Any pending entry with a nonzero Run belongs to a program run, even one that has already
  // ended.
  if (Run.Streaming()) return true;
  if (!CNC) return false;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (entry.Run != 0) return true;
  return false;
}

qsizetype TGCodeSender::OldestUnansweredLine() const {
  if (!CNC) return -1;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (entry.Run >= FirstRunOfProgram && IsProgramTag(entry.Tag)) return FindLine(entry.Tag);
  return -1;
}

bool TGCodeSender::CommandPending(const QString& tag) const {
  if (!CNC) return false;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (entry.Tag == tag) return true;
  return false;
}

QStringList TGCodeSender::UnansweredLines() const {
  QStringList tags;
  // A Run.Id of zero means no run has begun, so nothing can be owed to it.
  if (!CNC || Run.Id == 0) return tags;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (entry.Run == Run.Id && IsProgramTag(entry.Tag)) tags << entry.Tag;
  return tags;
}

bool TGCodeSender::RunLinesPending() const {
  if (!CNC || Run.Id == 0) return false;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (entry.Run == Run.Id) return true;
  return false;
}

bool TGCodeSender::AnswerOfThisRun() const {
  const TPendingCommand* entry = CNC ? CNC->AnswerBeingHandled() : nullptr;
  // While an answer is being handled, its own entry decides; otherwise the current run does, and
  // zero never counts as this run.
  const quint32 run = entry ? entry->Run : Run.Id;
  return run != 0 && run == Run.Id;
}

void TGCodeSender::ConnectLink() {
  if (!CNC) return;
  // Every handler captures this, so the sender must outlive the callbacks it sets on CNC.
  CNC->OnOk = [this](const QString& tag, const QString& line) { HandleOk(tag, line); };
  CNC->OnError = [this](const QString& tag, const QString& line) { HandleError(tag, line); };
  CNC->OnAlarm = [this](const QString& tag, const QString& line) { HandleAlarm(tag, line); };
  CNC->OnMessage = [this](const QString& line) { HandleMessage(line); };
  CNC->OnSent = [this](const QString& text) { HandleSent(text); };
  CNC->OnLine = [this](const QString& line) { HandleLine(line); };
  CNC->OnStatusReport = [this](const QString& report) { HandleStatusReport(report); };
  CNC->OnStateChanged = [this] { HandleStateChanged(); };
  CNC->OnInputHandled = [this] { HandleInputHandled(); };
  CNC->OnConnectionLost = [this](const QString& reason) { HandleConnectionLost(reason); };
  CNC->OnWriteFault = [this](const QString& problem, bool lineCut) {
    HandleWriteFault(problem, lineCut);
  };
  CNC->OnCountMismatch = [this](const QString& problem) { HandleCountMismatch(problem); };
  CNC->OnPortReopened = [this] { HandlePortReopened(); };
  CNC->OnControllerBack = [this] { HandleControllerBack(); };
}

void TGCodeSender::Tell(const QString& text) {
  // Tell writes to both the communication log and the messages.
  Log.Add(text);
  Messages.Add(text);
}

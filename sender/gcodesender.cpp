// The streaming engine of TGCodeSender: run status, sending passes and the
// handlers of the link's events.
#include "gcodesender.h"

#include <QElapsedTimer>

#include "cnc.h"
#include "mlt.h"

namespace {

bool IsProgramTag(const QString& tag) {
  return !tag.contains(u'#');
}

bool IsHold(const QString& state) {
  return state == QLatin1String("Hold:0") || state == QLatin1String("Hold:1");
}

// The machine stands in a completed hold: a reset keeps its position.
bool AtRestInHold(const QString& state) {
  return state == QLatin1String("Hold:0") || state == QLatin1String("Door:0") ||
         state == QLatin1String("Door:1");
}

// Clears the pass flag even when a handler called from the pass throws.
struct TPassGuard {
  bool& Flag;
  explicit TPassGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TPassGuard() { Flag = false; }
};

}  // namespace

TGCodeSender::TGCodeSender()
    : NoTool(std::make_shared<TCNCTool>()),
      CurrentTool(NoTool),
      ReferenceTool(std::make_shared<TCNCTool>()) {
  ReferenceTool->ID = QStringLiteral("TBS");
  Clock = [] {
    static QElapsedTimer started = [] {
      QElapsedTimer timer;
      timer.start();
      return timer;
    }();
    return started.elapsed();
  };
  StatusTimer.setInterval(200);
  QObject::connect(&StatusTimer, &QTimer::timeout, &StatusTimer, [this] { PollStatus(); });
}

TGCodeSender::~TGCodeSender() = default;

// ---- Run status

void TGCodeSender::SetStatus(TGCodeSenderStatus status) {
  if (status == Status) return;
  if (status == gcsHold) StatusBeforeHold = Status;
  Status = status;
  if (status != gcsRun && status != gcsHold) Streaming = false;
  if (OnSenderStatusChange) OnSenderStatusChange();
}

double TGCodeSender::Progress() const {
  if (Lines.empty()) return 0;
  return double(CurrentLine) / double(Lines.size()) * 100.0;
}

qint64 TGCodeSender::ElapsedTime() const {
  if (StartTime.isNull()) return 0;
  const bool ended = Status == gcsIdle || Status == gcsStop;
  const QDateTime end = ended ? EndTime : QDateTime::currentDateTime();
  if (end.isNull()) return 0;
  return std::max<qint64>(0, StartTime.msecsTo(end));
}

// ---- Starting a run

bool TGCodeSender::RefuseRun() {
  if (!CNC || CNC->State != QLatin1String("Idle")) {
    Messages.Add(QStringLiteral("GSENDER: YOU CAN RUN GCODE ONLY IN IDLE MODE"));
    return true;
  }
  // The state word stays "Idle" until the next report: a second touch on
  // Run must not start the program again behind the first.
  if (Status == gcsRun || Status == gcsHold || Status == gcsToolChange || Streaming) {
    Messages.Add(QStringLiteral("GSENDER: THE PROGRAM IS ALREADY RUNNING"));
    return true;
  }
  if (!CNC->PendingCommands.empty() || StoppingMachine()) {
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

void TGCodeSender::RunProgram() {
  OperatorStarts();
  if (RefuseRun()) return;
  Preamble.clear();
  PreambleNext = 0;
  Messages.Add(QStringLiteral("GSENDER: GCODE RUNNING"));
  BeginStreaming();
  CurrentLine = 0;
  SingleStep = false;
  SendNextLines();
}

void TGCodeSender::RunFromCurrentLine() {
  if (!CNC || Lines.empty() || CurrentLine < 0 || CurrentLine >= LineCount()) return;
  Preamble.clear();
  PreambleNext = 0;
  OperatorStarts();
  BeginStreaming();
  SendNextLines();
}

void TGCodeSender::BeginStreaming() {
  SetStatus(gcsRun);
  Streaming = true;
  RunFailed = false;
  LastAnsweredLine.clear();
  ToolChangeState = tcsNone;
  ToolSync = TToolSync::None;
  StartTime = QDateTime::currentDateTime();
}

// ---- The sending pass

void TGCodeSender::SendNextLines() {
  // After a lost answer nothing is sent until the operator has chosen.
  if (Status != gcsRun || !Streaming || !CNC || LostAnswer) return;
  // A pass asked for from inside a pass (an answer handled while the tool
  // prompt is open, a resume given from the prompt) is folded into the
  // running one, which takes another round when it would end.
  if (InPass) {
    PassAgain = true;
    return;
  }
  TPassGuard guard(InPass);
  do {
    PassAgain = false;
    RunPassTurns();
  } while (PassAgain && Status == gcsRun && Streaming);
}

void TGCodeSender::RunPassTurns() {
  for (;;) {
    // A reset, a stop or a lost connection during a prompt ends the pass.
    if (!Streaming) return;
    const bool preamble = PreambleNext < Preamble.size();
    if (!preamble && CurrentLine >= LineCount()) {
      SetStatus(gcsFinish);
      EndTime = QDateTime::currentDateTime();
      Messages.Add(QStringLiteral("GSENDER: GCODE FINISHED"));
      return;
    }
    std::string cleaned;
    if (preamble) {
      cleaned = Preamble[PreambleNext].toStdString();
    } else {
      const TGCodeLine& current = Lines[size_t(CurrentLine)];
      const TLineFault fault = FindLineFault(current.Text);
      if (fault.Kind == TLineFault::ControllerByte) {
        StopRun(QStringLiteral("GSENDER: LINE %1 HOLDS BYTE %2, WHICH THE CONTROLLER WOULD TAKE "
                               "AS A COMMAND OF ITS OWN, RUN STOPPED")
                    .arg(current.NumberText(), ByteText(fault.Byte)));
        return;
      }
      if (fault.Kind == TLineFault::TooLong) {
        StopRun(QStringLiteral("GSENDER: LINE %1 IS TOO LONG FOR THE CONTROLLER (%2 CHARACTERS "
                               "WITHOUT SPACES AND COMMENTS, AT MOST %3), RUN STOPPED")
                    .arg(current.NumberText())
                    .arg(fault.Length)
                    .arg(fault.Limit));
        return;
      }
      cleaned = ControllerText(current.Text);
    }
    if (IsToolLine(cleaned)) {
      const TToolStep step =
          ToolStep(QString::fromLatin1(cleaned.data(), qsizetype(cleaned.size())));
      if (step == TToolStep::EndPass) return;
      if (step == TToolStep::NextTurn) {
        if (SingleStep) return;
        continue;
      }
      if (!Streaming || CurrentLine >= LineCount()) return;
    } else if (ToolChangeState != tcsNone) {
      // The tool line the stream waited at was edited into another line:
      // the change is forgotten and the line goes out like any other.
      ToolChangeState = tcsNone;
      ToolSync = TToolSync::None;
    }

    if (cleaned.empty()) {
      ++(preamble ? PreambleNext : CurrentLine);
    } else {
      const QString tag =
          preamble ? QString::fromLatin1(RestartTag) : Lines[size_t(CurrentLine)].NumberText();
      if (!CNC->SendCommand(QString::fromLatin1(cleaned.data(), qsizetype(cleaned.size())), tag))
        return;                // the budget is full: the next acknowledgement goes on
      if (!Streaming) return;  // the connection was lost while writing
      ++(preamble ? PreambleNext : CurrentLine);
    }
    if (SingleStep) return;
  }
}

TGCodeSender::TToolStep TGCodeSender::ToolStep(const QString& cleaned) {
  // A one-line play prompts again each time it plays the tool line.
  if (SingleStep && ToolChangeState != tcsWaiting && ToolChangeState != tcsPrompting) {
    ToolChangeState = tcsWaiting;
    ToolSync = TToolSync::None;
  }
  switch (ToolChangeState) {
    case tcsNone:
      ToolChangeState = tcsWaiting;
      ToolSync = TToolSync::None;
      [[fallthrough]];
    case tcsWaiting:
      return PromptWhenAtRest(cleaned);
    case tcsPrompting:
      return TToolStep::EndPass;
    case tcsConfirmed:
      Messages.Add(QStringLiteral("GSENDER: TOOLCHANGE COMPLETE"));
      ToolChangeState = tcsNone;
      return TToolStep::SendLine;
    case tcsAbandoned:
      Messages.Add(QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
      return TToolStep::EndPass;
  }
  return TToolStep::EndPass;
}

// The offsets of a tool change are worked out from the machine's position,
// so the machine must be at rest and its position fresh: every line before
// the tool line answered, then "G4 P0", whose "ok" comes only when the
// planner is empty, then a status report taken after that "ok" showing the
// controller Idle (FollowMachine). Only then is the operator asked.
TGCodeSender::TToolStep TGCodeSender::PromptWhenAtRest(const QString& cleaned) {
  switch (ToolSync) {
    case TToolSync::None:
      // A one-line play does not wait for earlier answers: the "G4 P0"
      // queues behind them and answers after them.
      if (!SingleStep && !CNC->PendingCommands.empty()) return TToolStep::EndPass;
      // Refused by the budget: the next answer comes back here.
      if (CNC->SendCommand(QStringLiteral("G4 P0"), QLatin1String(ToolSyncTag)))
        ToolSync = TToolSync::Dwell;
      return TToolStep::EndPass;
    case TToolSync::Dwell:
    case TToolSync::Report:
      return TToolStep::EndPass;
    case TToolSync::Settled:
      break;
  }
  ToolSync = TToolSync::None;
  ToolChangeState = tcsPrompting;
  bool changed = false;
  try {
    changed = OnToolChangeRequest && OnToolChangeRequest(cleaned);
  } catch (...) {
    ToolChangeState = tcsAbandoned;
    StopRun(QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
    throw;
  }
  // A run stopped while the prompt was open (lost connection, reset) does
  // not go on, whatever the answer.
  if (changed && Streaming) {
    ToolChangeState = tcsConfirmed;
    return TToolStep::NextTurn;
  }
  ToolChangeState = tcsAbandoned;
  // The prompt's refusal stops the run; make sure it is stopped even
  // when no prompt was there to do it.
  if (Status != gcsStop) {
    EndTime = QDateTime::currentDateTime();
    SetStatus(gcsStop);
  }
  Streaming = false;
  ShowRunEnd(QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
  return TToolStep::EndPass;
}

void TGCodeSender::StopRun(const QString& message) {
  EndTime = QDateTime::currentDateTime();
  SetStatus(gcsStop);
  Streaming = false;
  ShowRunEnd(message);
}

void TGCodeSender::ShowRunEnd(const QString& message) {
  Messages.Add(message);
  RunEndMessage = message;
  RunEndShownUpTo = Messages.TotalAdded();
}

QString TGCodeSender::LastMessage() const {
  if (!RunEndMessage.isEmpty() && Messages.TotalAdded() == RunEndShownUpTo) return RunEndMessage;
  return Messages.Last();
}

// ---- Answers

void TGCodeSender::RecordResponse(const QString& tag, const QString& line) {
  // An answer is progress; one that comes for an entry taken as lost
  // leaves one entry fewer to let go.
  StillSince = -1;
  if (LostEntries > 0) --LostEntries;
  if (!IsProgramTag(tag)) return;
  if (StaleProgramAnswers > 0) {
    --StaleProgramAnswers;  // an answer to a line of the previous program
    return;
  }
  const qsizetype index = FindLine(tag);
  LastAnsweredLine = tag;
  if (index < 0) return;
  Lines[size_t(index)].SetResponse(line);
  if (OnLineAnswered) OnLineAnswered(index);
}

void TGCodeSender::HandleOk(const QString& tag, const QString& line) {
  Log.Add(QStringLiteral("%1 (%2)").arg(line, tag));
  RecordResponse(tag, line);
  if (tag.contains(QLatin1String("#home"))) {
    if (OnHomed) OnHomed();
    SetStatus(gcsIdle);
  }
  if (tag == QLatin1String(ToolSyncTag) && ToolChangeState == tcsWaiting &&
      ToolSync == TToolSync::Dwell) {
    // The planner is empty; a report asked for now shows where it stopped.
    ToolSync = TToolSync::Report;
    if (CNC) CNC->SendRealtime('?');
  }
  // A one-line play of a tool line goes on through its own "G4 P0".
  if (SingleStep && ToolChangeState != tcsWaiting) SetStatus(gcsIdle);
  if (Status == gcsRun) SendNextLines();
}

void TGCodeSender::HandleFailure(const QString& tag, const QString& line, const TMLT* catalog,
                                 bool isError) {
  const bool programLine = IsProgramTag(tag) && StaleProgramAnswers == 0;
  RecordResponse(tag, line);
  const QString code = ExtractField(u':', line, 2);
  const QString text = catalog ? catalog->Lookup(code) : QStringLiteral("<?%1?>").arg(code);
  // A refused setting write names the setting rather than its tag.
  const QString setting = CNC ? CNC->SettingOfTag(tag) : QString();
  const QString message = setting.isEmpty()
                              ? QStringLiteral("Line %1 - %2 (%3)").arg(tag, line, text)
                              : QStringLiteral("Setting %1 - %2 (%3)").arg(setting, line, text);
  Log.Add(message);
  // Later failures of a stopped run's lines follow from the first: its
  // message stays the newest.
  if (RunFailed && programLine) return;
  const bool runOnMachine =
      Streaming || PendingProgramLines() > 0 ||
      (programLine && (Status == gcsRun || Status == gcsHold || Status == gcsFinish));
  if (runOnMachine) {
    RunFailed = true;
    if (Streaming || Status == gcsFinish || Status == gcsHold)
      EndTime = QDateTime::currentDateTime();
  }
  SetStatus(gcsStop);
  Streaming = false;
  ShowRunEnd(message);
  // The controller would go on with the lines it has buffered: the machine
  // is held at once and the controller reset when the hold is complete.
  // An alarm has stopped the machine already.
  if (runOnMachine && isError && !StoppingMachine()) StopMachine();
}

void TGCodeSender::HandleError(const QString& tag, const QString& line) {
  HandleFailure(tag, line, ErrorCatalog.get(), true);
}

void TGCodeSender::HandleAlarm(const QString& tag, const QString& line) {
  HandleFailure(tag, line, AlarmCatalog.get(), false);
}

void TGCodeSender::HandleMessage(const QString& line) {
  Log.Add(line);
  QString text = line;
  text.remove(u'[').remove(u']').replace(QLatin1String("MSG:"), QLatin1String("MESSAGE: "));
  // The controller's messages after a failure ("Pgm End", "'$H'|'$X' to
  // unlock") do not take the place of the message that says what happened.
  const bool keepRunEnd = !RunEndMessage.isEmpty() && Messages.TotalAdded() == RunEndShownUpTo;
  Messages.Add(text);
  if (keepRunEnd) RunEndShownUpTo = Messages.TotalAdded();
  if (text.contains(QLatin1String("Reset to continue"))) SetStatus(gcsReset);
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
    // A reset the panel did not ask for, in the middle of a run: lines sent
    // after the controller's last answer may have reached it after the reset
    // and run without the tool offset. The machine is stopped again at once.
    bool stopAgain = false;
    if (MachineStop == TMachineStop::Resetting) {
      Streaming = false;
    } else {
      stopAgain = Streaming && !UnansweredLines().isEmpty() && CNC && CNC->Connected();
      InterruptRun(QStringLiteral("GSENDER: CONTROLLER WAS RESET"),
                   stopAgain
                       ? QStringLiteral("; THE MACHINE IS HELD AND THE CONTROLLER RESET AGAIN")
                       : QString());
    }
    if (CNC) CNC->PendingCommands.clear();
    StaleProgramAnswers = 0;
    ForgetMachineWaits();
    if (stopAgain) StopMachine();
  }
  if (!ShowState && line.contains(u'<') && line.contains(u'>')) return;
  Log.Add(line);
}

void TGCodeSender::HandleConnectionLost(const QString& reason) {
  Log.Add(reason);
  Messages.Add(reason);  // the link's own words: what failed, on which port
  ForgetSilence();
  // Named again when the controller is back: that run is not resumed.
  if (Streaming || PendingProgramLines() > 0) {
    const QStringList unanswered = UnansweredLines();
    RunLostAtLine = unanswered.isEmpty() ? QString::number(CurrentLine) : unanswered.first();
  }
  InterruptRun(QStringLiteral("GSENDER: CONNECTION TO THE CONTROLLER LOST"));
  if (CNC) CNC->PendingCommands.clear();
  StaleProgramAnswers = 0;
  ForgetMachineWaits();
  if (Status == gcsHome || Status == gcsRun || Status == gcsHold) SetStatus(gcsStop);
  Streaming = false;
}

void TGCodeSender::HandleWriteFault(const QString&, bool lineCut) {
  if (Streaming) {
    StopRun(QStringLiteral("GSENDER: WRITING TO THE CONTROLLER FAILED, RUN STOPPED AT LINE %1")
                .arg(CurrentLine));
    RunFailed = true;
  }
  if (!lineCut || StoppingMachine()) return;
  // The controller holds the first part of a line and would join it to the
  // next: only a reset drops it, and a reset keeps the position only in a
  // completed hold.
  Messages.Add(QStringLiteral(
      "GSENDER: A COMMAND WENT OUT ONLY IN PART, THE MACHINE IS HELD AND THE CONTROLLER RESET"));
  StopMachine();
}

// Stops a run whose remaining answers will never come. The message names
// the lines sent after the last one the controller answered: it may have
// run them.
void TGCodeSender::InterruptRun(const QString& what, const QString& also) {
  if (!Streaming && PendingProgramLines() == 0) return;
  const QStringList unanswered = UnansweredLines();
  QString stopped;
  if (unanswered.isEmpty()) {
    stopped = QStringLiteral("RUN STOPPED AT LINE %1").arg(CurrentLine);
  } else {
    const QString sent =
        unanswered.size() == 1
            ? QStringLiteral("LINE %1 WAS SENT").arg(unanswered.first())
            : QStringLiteral("LINES %1 TO %2 WERE SENT").arg(unanswered.first(), unanswered.last());
    stopped = LastAnsweredLine.isEmpty()
                  ? QStringLiteral("RUN STOPPED: %1 AND MAY HAVE RUN, NONE WAS ANSWERED").arg(sent)
                  : QStringLiteral(
                        "RUN STOPPED: %1 AFTER LINE %2, THE LAST ONE ANSWERED, AND "
                        "MAY HAVE RUN")
                        .arg(sent, LastAnsweredLine);
  }
  if (CNC) CNC->PendingCommands.clear();
  StaleProgramAnswers = 0;
  EndTime = QDateTime::currentDateTime();
  SetStatus(gcsStop);
  Streaming = false;
  ShowRunEnd(QStringLiteral("%1, %2%3").arg(what, stopped, also));
}

// After a reset or a lost connection nothing that was awaited will come.
void TGCodeSender::ForgetMachineWaits() {
  MachineStop = TMachineStop::None;
  Resume = TResume::None;
  ToolSync = TToolSync::None;
  LostAnswer = false;
  LostEntries = 0;
  StillSince = -1;
}

QStringList TGCodeSender::UnansweredLines() const {
  QStringList tags;
  if (!CNC) return tags;
  qsizetype stale = StaleProgramAnswers;
  for (const TPendingCommand& entry : CNC->PendingCommands) {
    if (!IsProgramTag(entry.Tag)) continue;
    if (stale > 0) {
      --stale;
      continue;
    }
    tags << entry.Tag;
  }
  return tags;
}

qsizetype TGCodeSender::PendingProgramLines() const {
  if (!CNC) return 0;
  qsizetype count = 0;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (IsProgramTag(entry.Tag)) ++count;
  return count;
}

void TGCodeSender::HandleStatusReport(const QString& report) {
  ControllerAnswers();
  if (OnStatusUpdate) OnStatusUpdate(report);
  FollowMachine();
  WatchForLostAnswer();
}

// What the sender waits for in the controller's reports: the completed
// hold that allows a reset or a resume, and the machine at rest before a
// tool change.
void TGCodeSender::FollowMachine() {
  if (!CNC) return;
  const QString state = CNC->State;
  FollowStop(state);
  FollowResume(state);
  if (ToolChangeState == tcsWaiting && ToolSync == TToolSync::Report &&
      state == QLatin1String("Idle")) {
    ToolSync = TToolSync::Settled;
    SendNextLines();
  }
}

void TGCodeSender::StopMachine() {
  if (!CNC || !CNC->Connected()) return;  // nothing can reach the machine
  Resume = TResume::None;
  MachineStop = TMachineStop::Holding;
  // The reset will drop whatever reaches the controller before it.
  CNC->HoldLinesUntilGreeting();
  // A hold under way or complete needs no second "!".
  if (!IsHold(CNC->State) && !AtRestInHold(CNC->State)) CNC->SendRealtime('!');
  FollowStop(CNC->State);
}

void TGCodeSender::FollowStop(const QString& state) {
  if (MachineStop != TMachineStop::Holding) return;
  if (AtRestInHold(state)) {
    // The reset drops what the controller has buffered; the pending entries
    // go at its greeting (HandleLine).
    MachineStop = TMachineStop::Resetting;
    CNC->SendRealtime(char(0x18));
  } else if (state == QLatin1String("Alarm") || state == QLatin1String("Check") ||
             state == QLatin1String("Sleep")) {
    // Nothing moves in these states and a hold never comes; the lines still
    // buffered are answered without running.
    MachineStop = TMachineStop::None;
    CNC->ReleaseLines();
  }
}

void TGCodeSender::RequestResume() {
  if (!CNC) return;
  ResumeTries = 0;
  if (CNC->State == QLatin1String("Hold:0")) {
    SendResume();
    return;
  }
  // The hold is still under way (or its reports wait behind a prompt).
  Resume = TResume::Waiting;
  ResumeSince = Clock();
}

void TGCodeSender::SendResume() {
  CNC->SendRealtime('~');
  Resume = TResume::Sent;
  ResumeSince = Clock();
  ResumeReports = 0;
  ++ResumeTries;
}

void TGCodeSender::FollowResume(const QString& state) {
  switch (Resume) {
    case TResume::None:
      return;
    case TResume::Waiting:
      if (state == QLatin1String("Hold:0")) {
        SendResume();
      } else if (!IsHold(state) && Clock() - ResumeSince > ResumeWaitMs) {
        Resume = TResume::None;  // no hold came to resume
      }
      return;
    case TResume::Sent:
      if (!IsHold(state)) {
        Resume = TResume::None;  // the controller goes on
        return;
      }
      // Reports taken just after the "~" may have been made before it.
      ++ResumeReports;
      if (ResumeReports < 2 || Clock() - ResumeSince < ResumeCheckMs) return;
      if (state == QLatin1String("Hold:0") && ResumeTries < 2) {
        SendResume();
        return;
      }
      Resume = TResume::None;
      ShowHold();
      return;
  }
}

bool TGCodeSender::HoldIsNews() const {
  // A hold caused by the tool-change prompt itself does not count, nor the
  // hold of a resume or a stop under way.
  return (ToolChangeState == tcsNone || ToolChangeState == tcsWaiting) && Resume == TResume::None &&
         !StoppingMachine();
}

void TGCodeSender::ShowHold() {
  if (ToolChangeState != tcsPrompting) SetStatus(gcsHold);
}

void TGCodeSender::HandleStateChanged() {
  if (!CNC) return;
  const QString& state = CNC->State;
  if (IsHold(state) && HoldIsNews()) SetStatus(gcsHold);
  if (state == QLatin1String("Alarm")) SetStatus(gcsAlarm);
}

void TGCodeSender::ConnectLink() {
  if (!CNC) return;
  CNC->OnOk = [this](const QString& tag, const QString& line) { HandleOk(tag, line); };
  CNC->OnError = [this](const QString& tag, const QString& line) { HandleError(tag, line); };
  CNC->OnAlarm = [this](const QString& tag, const QString& line) { HandleAlarm(tag, line); };
  CNC->OnMessage = [this](const QString& line) { HandleMessage(line); };
  CNC->OnSent = [this](const QString& text) { HandleSent(text); };
  CNC->OnLine = [this](const QString& line) { HandleLine(line); };
  CNC->OnStatusReport = [this](const QString& report) { HandleStatusReport(report); };
  CNC->OnStateChanged = [this] { HandleStateChanged(); };
  CNC->OnConnectionLost = [this](const QString& reason) { HandleConnectionLost(reason); };
  CNC->OnWriteFault = [this](const QString& problem, bool lineCut) {
    HandleWriteFault(problem, lineCut);
  };
  CNC->OnPortReopened = [this] { HandlePortReopened(); };
  CNC->OnControllerBack = [this] { HandleControllerBack(); };
}

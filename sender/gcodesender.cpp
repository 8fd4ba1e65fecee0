// The streaming engine of TGCodeSender: run status, sending passes and the
// handlers of the link's events.
#include "gcodesender.h"

#include "cnc.h"
#include "mlt.h"

namespace {

bool IsProgramTag(const QString& tag) {
  return !tag.contains(u'#');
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
  StatusTimer.setInterval(200);
  QObject::connect(&StatusTimer, &QTimer::timeout, &StatusTimer, [this] { PollStatus(); });
}

TGCodeSender::~TGCodeSender() = default;

// ---- Run status

void TGCodeSender::SetStatus(TGCodeSenderStatus status) {
  if (status == Status) return;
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

void TGCodeSender::RunProgram() {
  if (!CNC || CNC->State != QLatin1String("Idle")) {
    Messages.Add(QStringLiteral("GSENDER: YOU CAN RUN GCODE ONLY IN IDLE MODE"));
    return;
  }
  if (Lines.empty()) {
    Messages.Add(QStringLiteral("GSENDER: NO GCODE LOADED"));
    return;
  }
  Messages.Add(QStringLiteral("GSENDER: GCODE RUNNING"));
  SetStatus(gcsRun);
  Streaming = true;
  ToolChangeState = tcsNone;
  CurrentLine = 0;
  StartTime = QDateTime::currentDateTime();
  SingleStep = false;
  SendNextLines();
}

void TGCodeSender::RunFromCurrentLine() {
  if (!CNC || Lines.empty() || CurrentLine < 0 || CurrentLine >= LineCount()) return;
  SetStatus(gcsRun);
  Streaming = true;
  ToolChangeState = tcsNone;
  StartTime = QDateTime::currentDateTime();
  SendNextLines();
}

// ---- The sending pass

void TGCodeSender::SendNextLines() {
  if (Status != gcsRun || !Streaming || !CNC) return;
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
    if (CurrentLine >= LineCount()) {
      SetStatus(gcsFinish);
      EndTime = QDateTime::currentDateTime();
      Messages.Add(QStringLiteral("GSENDER: GCODE FINISHED"));
      return;
    }
    std::string cleaned = StripGCodeText(Lines[size_t(CurrentLine)].Text);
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
    }

    if (cleaned.empty()) {
      ++CurrentLine;
    } else if (qsizetype(cleaned.size()) >= TCNC::CommandBudget) {
      StopRun(QStringLiteral("GSENDER: LINE %1 IS TOO LONG TO SEND (%2 CHARACTERS, AT MOST %3), "
                             "RUN STOPPED")
                  .arg(CurrentLine)
                  .arg(cleaned.size())
                  .arg(TCNC::CommandBudget - 1));
      return;
    } else {
      const TGCodeLine& line = Lines[size_t(CurrentLine)];
      if (!CNC->SendCommand(QString::fromLatin1(cleaned.data(), qsizetype(cleaned.size())),
                            line.NumberText()))
        return;                // the budget is full: the next acknowledgement goes on
      if (!Streaming) return;  // the connection was lost while writing
      ++CurrentLine;
    }
    if (SingleStep) return;
  }
}

TGCodeSender::TToolStep TGCodeSender::ToolStep(const QString& cleaned) {
  if (SingleStep) ToolChangeState = tcsWaiting;
  switch (ToolChangeState) {
    case tcsNone:
      ToolChangeState = tcsWaiting;
      // With lines pending, their acknowledgements bring the stream back
      // here; with nothing pending none would come, so ask at once.
      if (!CNC->PendingCommands.empty()) return TToolStep::EndPass;
      [[fallthrough]];
    case tcsWaiting: {
      if (!CNC->PendingCommands.empty()) return TToolStep::EndPass;
      ToolChangeState = tcsPrompting;
      PromptHoldLingers = true;
      bool changed = false;
      try {
        changed = OnToolChangeRequest && OnToolChangeRequest(cleaned);
      } catch (...) {
        ToolChangeState = tcsAbandoned;
        StopRun(QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
        throw;
      }
      if (changed) {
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
      Messages.Add(QStringLiteral("GSENDER: TOOLCHANGE ABANDONED"));
      return TToolStep::EndPass;
    }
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

void TGCodeSender::StopRun(const QString& message) {
  EndTime = QDateTime::currentDateTime();
  SetStatus(gcsStop);
  Streaming = false;
  Messages.Add(message);
}

// ---- Answers

void TGCodeSender::RecordResponse(const QString& tag, const QString& line) {
  if (!IsProgramTag(tag)) return;
  if (StaleProgramAnswers > 0) {
    --StaleProgramAnswers;  // an answer to a line of the previous program
    return;
  }
  const qsizetype index = FindLine(tag);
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
  if (SingleStep) SetStatus(gcsIdle);
  if (Status == gcsRun) SendNextLines();
}

void TGCodeSender::HandleFailure(const QString& tag, const QString& line, const TMLT* catalog) {
  if (Streaming) EndTime = QDateTime::currentDateTime();
  SetStatus(gcsStop);
  Streaming = false;
  RecordResponse(tag, line);
  StaleProgramAnswers = 0;  // the link has dropped every pending entry
  const QString code = ExtractField(u':', line, 2);
  const QString text = catalog ? catalog->Lookup(code) : QStringLiteral("<?%1?>").arg(code);
  const QString message = QStringLiteral("Line %1 - %2 (%3)").arg(tag, line, text);
  Messages.Add(message);
  Log.Add(message);
}

void TGCodeSender::HandleError(const QString& tag, const QString& line) {
  HandleFailure(tag, line, ErrorCatalog.get());
}

void TGCodeSender::HandleAlarm(const QString& tag, const QString& line) {
  HandleFailure(tag, line, AlarmCatalog.get());
}

void TGCodeSender::HandleMessage(const QString& line) {
  Log.Add(line);
  QString text = line;
  text.remove(u'[').remove(u']').replace(QLatin1String("MSG:"), QLatin1String("MESSAGE: "));
  Messages.Add(text);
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
    // so is every line it had buffered.
    CurrentTool = NoTool;
    InterruptRun(QStringLiteral("GSENDER: CONTROLLER WAS RESET"));
  }
  if (!ShowState && line.contains(u'<') && line.contains(u'>')) return;
  Log.Add(line);
}

void TGCodeSender::HandleConnectionLost(const QString& reason) {
  Log.Add(reason);
  Messages.Add(reason);  // the link's own words: what failed, on which port
  InterruptRun(QStringLiteral("GSENDER: CONNECTION TO THE CONTROLLER LOST"));
  if (CNC) CNC->PendingCommands.clear();
  StaleProgramAnswers = 0;
  if (Status == gcsHome || Status == gcsRun || Status == gcsHold) SetStatus(gcsStop);
  Streaming = false;
}

// Stops a run whose remaining answers will never come: the message names
// the first line the controller may not have carried out.
void TGCodeSender::InterruptRun(const QString& what) {
  if (!Streaming && PendingProgramLines() == 0) return;
  const QString line = FirstUnansweredLine();
  if (CNC) CNC->PendingCommands.clear();
  StaleProgramAnswers = 0;
  EndTime = QDateTime::currentDateTime();
  SetStatus(gcsStop);
  Streaming = false;
  Messages.Add(QStringLiteral("%1, RUN STOPPED AT LINE %2").arg(what, line));
}

QString TGCodeSender::FirstUnansweredLine() const {
  if (CNC) {
    qsizetype stale = StaleProgramAnswers;
    for (const TPendingCommand& entry : CNC->PendingCommands) {
      if (!IsProgramTag(entry.Tag)) continue;
      if (stale > 0) {
        --stale;
        continue;
      }
      return entry.Tag;
    }
  }
  return QString::number(CurrentLine);
}

qsizetype TGCodeSender::PendingProgramLines() const {
  if (!CNC) return 0;
  qsizetype count = 0;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (IsProgramTag(entry.Tag)) ++count;
  return count;
}

void TGCodeSender::HandleStatusReport(const QString& report) {
  if (OnStatusUpdate) OnStatusUpdate(report);
}

void TGCodeSender::HandleStateChanged() {
  if (!CNC) return;
  const QString& state = CNC->State;
  const bool hold = state == QLatin1String("Hold:0") || state == QLatin1String("Hold:1");
  if (!hold) PromptHoldLingers = false;
  if (hold && !PromptHoldLingers && (ToolChangeState == tcsNone || ToolChangeState == tcsWaiting))
    SetStatus(gcsHold);
  if (state == QLatin1String("Alarm")) SetStatus(gcsAlarm);
}

void TGCodeSender::PollStatus() {
  if (Status != gcsHome && CNC) CNC->SendRealtime('?');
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
}

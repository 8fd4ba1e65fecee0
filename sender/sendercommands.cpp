// The machine command set of TGCodeSender: queued commands with their tags
// and conditions, and the real-time bytes.
#include <cmath>

#include "cnc.h"
#include "gcodesender.h"
#include "grblprotocol.h"

namespace {

bool StateIs(const TCNC* cnc, QLatin1StringView state) {
  return cnc->State == state;
}

}  // namespace

// ---- Queued commands

// After a limit alarm the firmware ignores every line until it is reset.
bool TGCodeSender::RefuseWhileWaitingForReset(const QString& what) {
  if (!WaitsForReset()) return false;
  Messages.Add(QStringLiteral("GSENDER: THE CONTROLLER WAITS FOR A RESET, %1").arg(what));
  return true;
}

void TGCodeSender::Home() {
  if (!CNC || !(StateIs(CNC, Grbl::Idle) || StateIs(CNC, Grbl::Alarm))) return;
  if (RefuseWhileWaitingForReset(QStringLiteral("HOMING NOT SENT"))) return;
  // The state word may still read Idle from before a run's first move.
  if (ProgramOnMachine()) {
    Messages.Add(QStringLiteral("GSENDER: HOMING NOT SENT, A PROGRAM IS RUNNING"));
    return;
  }
  // The controller would take a second "$H" when the first is done.
  if (CommandPending(QLatin1String(HomeTag))) {
    Messages.Add(QStringLiteral("GSENDER: HOMING NOT SENT, HOMING IS UNDER WAY"));
    return;
  }
  OperatorStarts();
  const TGCodeSenderStatus before = Status;
  SetStatus(gcsHome);
  if (!Queue(QStringLiteral("$H"), QLatin1String(HomeTag))) {
    // No "ok" will end a homing that was never sent; the status poll, which
    // rests while homing, must not stay off.
    SetStatus(before);
    Messages.Add(QStringLiteral("GSENDER: HOMING NOT SENT, THE CONTROLLER IS STILL BUSY"));
  }
}

void TGCodeSender::KillAlarm() {
  if (!CNC || !StateIs(CNC, Grbl::Alarm)) return;
  if (RefuseWhileWaitingForReset(QStringLiteral("ALARM NOT KILLED"))) return;
  OperatorStarts();
  Queue(QStringLiteral("$X"), QStringLiteral("#kill alarm"));
}

void TGCodeSender::RequestBuildInfo() {
  if (CNC && !StateIs(CNC, Grbl::Run))
    CNC->SendCommand(QStringLiteral("$I"), QStringLiteral("#build info"));
}

void TGCodeSender::SendUserCommand(const QString& text) {
  if (!CNC || StateIs(CNC, Grbl::Run)) return;
  OperatorStarts();
  // One queue entry must be one line, and every character must reach the
  // controller as typed: a line break would make two lines under one entry,
  // a character beyond Latin-1 would go out as "?" (a status request), and
  // the bytes 0x80 and above and 0x18 are real-time commands.
  if (text.contains(u'\n') || text.contains(u'\r')) {
    Messages.Add(QStringLiteral("GSENDER: COMMAND NOT SENT, IT HOLDS A LINE BREAK"));
    return;
  }
  for (const QChar c : text) {
    if (c.unicode() < 0x80 && c.unicode() != 0x18) continue;
    Messages.Add(QStringLiteral("GSENDER: COMMAND NOT SENT, THE CHARACTER '%1' (U+%2) CANNOT GO "
                                "TO THE CONTROLLER")
                     .arg(c)
                     .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0')));
    return;
  }
  if (!Queue(text, QStringLiteral("#user")))
    Messages.Add(QStringLiteral("GSENDER: COMMAND NOT SENT: %1").arg(RefusalReason(text)));
}

QString TGCodeSender::RefusalReason(const QString& command) const {
  if (!CNC || !CNC->Connected()) return QStringLiteral("THERE IS NO CONNECTION TO THE CONTROLLER");
  if (CNC->GreetingUnread()) return QStringLiteral("THE CONTROLLER WAS RESET");
  if (CNC->LinesHeldBack()) return QStringLiteral("THE CONTROLLER IS BEING STOPPED AND RESET");
  if (command.size() >= TCNC::CommandBudget - CNC->PendingLength())
    return QStringLiteral("THE CONTROLLER IS STILL BUSY, TRY AGAIN WHEN IT HAS ANSWERED");
  return QStringLiteral("IT COULD NOT BE WRITTEN TO THE CONTROLLER");
}

// G21 in the jog line itself: a program that left the controller in inches
// (G20) must not turn a 0.1 mm step into 0.1 inch.
bool TGCodeSender::Jog(const QString& axisWords, double feed) {
  if (!CNC || !(StateIs(CNC, Grbl::Idle) || StateIs(CNC, Grbl::Jog))) return false;
  // The controller reports Idle during a program's dwell: a jog line would
  // go in between the program's lines.
  if (ProgramOnMachine()) return false;
  // The firmware takes a jog only in Idle or Jog. A report made before
  // another command was answered may read Idle while that command sets the
  // machine moving; after a jog's answer the machine is jogging or idle.
  if (!CNC->ReportSinceLastAnswer() && !JogAnsweredLast) return false;
  for (const TPendingCommand& entry : CNC->PendingCommands)
    if (entry.Tag != QLatin1String(JogTag)) return false;
  if (!std::isfinite(feed) || feed < 0) return false;
  OperatorStarts();
  if (!Queue(QStringLiteral("$J=G91 G21 %1 F%2").arg(axisWords, FloatToStrC(feed, 3)),
             QString::fromLatin1(JogTag)))
    return false;
  JogMayRun = true;
  return true;
}

void TGCodeSender::CoolantOff() {
  if (!CNC) return;
  CNC->Flood = false;
  CNC->Mist = false;
  SendManualCommand(QStringLiteral("M09"), QStringLiteral("#coolantoff"));
}

void TGCodeSender::FloodOn() {
  SendManualCommand(QStringLiteral("M08"), QStringLiteral("#flood"));
}

// A build without mist answers M7 with error:20, which would stop a run.
void TGCodeSender::MistOn() {
  if (CNC && CNC->OptionsKnown() && !CNC->HasOption(u'M')) {
    OperatorStarts();
    Messages.Add(QStringLiteral("GSENDER: THIS CONTROLLER HAS NO MIST COOLANT, NOTHING SENT"));
    return;
  }
  SendManualCommand(QStringLiteral("M07"), QStringLiteral("#mist"));
}

void TGCodeSender::SetSpindleSpeed(int rpm) {
  SendManualCommand(QStringLiteral("S%1").arg(rpm), QStringLiteral("#spindlespeed"));
}

void TGCodeSender::SpindleCW() {
  SendManualCommand(QStringLiteral("M3"), QStringLiteral("#spindlecw"));
}

void TGCodeSender::SpindleCCW() {
  SendManualCommand(QStringLiteral("M4"), QStringLiteral("#spindleccw"));
}

void TGCodeSender::SpindleStop() {
  SendManualCommand(QStringLiteral("M5"), QStringLiteral("#spindlestop"));
}

void TGCodeSender::SendManualCommand(const QString& line, const QString& tag) {
  if (!CNC) return;
  OperatorStarts();
  Queue(line, tag);
}

// ---- Real-time commands

void TGCodeSender::FeedHold() {
  // The firmware ignores a hold while it homes; only a reset stops homing,
  // and it loses nothing: the position is what homing looks for (the
  // controller asks for homing again).
  if (CommandPending(QLatin1String(HomeTag))) {
    SoftReset();
    ShowRunEnd(QStringLiteral("GSENDER: HOMING STOPPED BY A RESET, THE CONTROLLER CANNOT HOLD IT"));
    return;
  }
  Stopper.CancelResume();  // this hold is the operator's: nothing resumes it by itself
  if (CNC) CNC->SendRealtime(Grbl::FeedHold);
  JogMayBeCut();  // the hold cancels a jog under way
  // A machine being stopped is held already and is reset next.
  if (!StoppingMachine()) SetStatus(gcsHold);
}

void TGCodeSender::CycleStart() {
  if (StoppingMachine()) return;  // the reset that ends the stop must come first
  TMachineStop::TResume resume = TMachineStop::TResume::Sent;
  if (Watch.AnswerLost()) {
    // The controller stood idle: the lost answers are let go, and there is
    // no hold to resume unless one came meanwhile.
    DropLostAnswers();
    if (CNC && CNC->State != Grbl::Idle) resume = Stopper.Resume();
  } else {
    resume = Stopper.Resume();
  }
  if (resume == TMachineStop::TResume::DoorOpen) {
    // The controller ignores "~" with the door open: the hold stays, and
    // the notice opens again when the door is closed.
    Tell(QStringLiteral("GSENDER: THE DOOR IS OPEN: CLOSE IT, THEN TOUCH CONTINUE"));
    HoldNoticeOwed = true;
    return;
  }
  if (Run.Streaming()) {
    SetStatus(gcsRun);
  } else if (Status == gcsHold) {
    // Nothing streams: back to what the hold interrupted (a finished run
    // stays finished, a held jog idle).
    SetStatus(StatusBeforeHold == gcsRun || StatusBeforeHold == gcsHold ? gcsIdle
                                                                        : StatusBeforeHold);
  }
  // Lines sent before the hold may all have been acknowledged while holding;
  // then no acknowledgement would come to carry the run on.
  SendNextLines();
}

void TGCodeSender::ResumeAndStop() {
  Stopper.Release();
  if (CNC) CNC->PendingCommands.clear();
  if (Run.Streaming()) Run.Phase = TSenderRun::TPhase::Stopped;
  EndTime = Now();
  // A reset that came while the operator decided ended the run first.
  if (CNC && CNC->GreetingUnread())
    CloseRecord(TRunRecord::TEnding::Failed, QStringLiteral("GSENDER: CONTROLLER WAS RESET"));
  else
    CloseRecord(TRunRecord::TEnding::Stopped,
                QStringLiteral("GSENDER: RUN STOPPED BY THE OPERATOR"));
  SetStatus(gcsStop);
}

// The reason a run stopped stays shown through the reset that clears the
// controller.
void TGCodeSender::SoftReset() {
  ForgetMachineWaits();
  if (CNC) {
    CNC->SendRealtime(Grbl::SoftReset);
    CNC->PendingCommands.clear();
  }
  Parser.Forget();
  CurrentTool = NoTool;
  if (Run.Streaming()) Run.Phase = TSenderRun::TPhase::Stopped;
  EndTime = Now();
  CloseRecord(TRunRecord::TEnding::Stopped, QStringLiteral("GSENDER: RUN STOPPED BY A SOFT RESET"));
  SetStatus(gcsStop);
}

void TGCodeSender::StopAfterHold() {
  // A run whose lines are all sent still runs while some are unanswered.
  const bool running = Run.Streaming() || RunLinesPending();
  const bool idleAfterLostAnswer = Watch.AnswerLost() && CNC && CNC->State == Grbl::Idle;
  DropLostAnswers();
  if (running) {
    const QStringList unanswered = UnansweredLines();
    const QString message =
        Run.LastAnsweredLine.isEmpty()
            ? QStringLiteral("GSENDER: RUN STOPPED BY THE OPERATOR AT LINE %1")
                  .arg(unanswered.isEmpty() ? QString::number(CurrentLine) : unanswered.first())
            : QStringLiteral(
                  "GSENDER: RUN STOPPED BY THE OPERATOR AT LINE %1 (THE LAST "
                  "ONE THE CONTROLLER TOOK)")
                  .arg(Run.LastAnsweredLine);
    CloseRecord(TRunRecord::TEnding::Stopped, message);
    StopRun(message);
  } else {
    // Every line answered while the machine still carried out the last ones.
    CloseRecord(TRunRecord::TEnding::Stopped,
                QStringLiteral("GSENDER: RUN STOPPED BY THE OPERATOR AFTER ITS LAST LINE"));
    SetStatus(gcsStop);
  }
  // An idle controller that has answered all it took holds nothing that
  // would run on: no reset (which would drop the tool's offsets).
  if (idleAfterLostAnswer) return;
  if (!StoppingMachine()) StopMachine();
}

void TGCodeSender::ToggleSpindleStop() {
  if (CNC) CNC->SendRealtime(Grbl::SpindleStopToggle);
}

void TGCodeSender::JogCancel() {
  if (CNC) CNC->SendRealtime(Grbl::JogCancel);
  JogMayBeCut();
}

// A jog cancelled on its way ends where the machine stopped: the firmware
// sets its parser to that place, in whole motor steps, as it reports it. A
// cancel with no jog under way changes nothing, nor does one whose jogs the
// controller all refuse.
void TGCodeSender::JogMayBeCut() {
  if (!JogMayRun) return;
  if (JogTaken)
    ParserSetToMachine();
  else
    JogCutUnknown = true;
}

void TGCodeSender::ParserSetToMachine() {
  Parser.Forget();
  if (!CNC) return;
  ParserAnchorDue = true;
  ParserAnchorMark = CNC->MarkReports();
}

// The firmware sets its parser to the machine's place, in whole steps, when
// a cancelled jog has stopped and when it starts again; a relative move
// after that counts from there.
void TGCodeSender::ParserTook(const QString& line) {
  Parser.LineWritten(line.toLatin1().toStdString());
  // Answered after the parser was set: the report at rest shows its end.
  if (Grbl::LineMayMove(line)) ParserAnchorDue = false;
}

void TGCodeSender::FollowParserAnchor() {
  if (!ParserAnchorDue || !CNC || !CNC->ReportAfter(ParserAnchorMark)) return;
  const bool standing = CNC->State == Grbl::Idle || CNC->State == Grbl::Alarm;
  if (!standing || !CNC->PendingCommands.empty()) return;
  ParserAnchorDue = false;
  Parser.Anchor(CNC->CurrentWorkPos());
}

void TGCodeSender::JogsEnded() {
  JogMayRun = false;
  JogTaken = false;
  JogCutUnknown = false;
}

void TGCodeSender::JogTakenIn() {
  JogTaken = true;
  if (!JogCutUnknown) return;
  JogCutUnknown = false;
  ParserSetToMachine();
}

void TGCodeSender::SetRapidOverride(int percent) {
  if (!CNC) return;
  switch (percent) {
    case 100:
      CNC->SendRealtime(Grbl::RapidOverrideFull);
      break;
    case 50:
      CNC->SendRealtime(Grbl::RapidOverrideHalf);
      break;
    case 25:
      CNC->SendRealtime(Grbl::RapidOverrideQuarter);
      break;
    default:
      break;
  }
}

namespace {

// Override step codes 1..5 (+1 %, +10 %, 100 %, -1 %, -10 %) to the byte
// offset from the group's "100 %" byte; -1 for any other code.
int OverrideOffset(int code) {
  switch (code) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 0;
    case 4:
      return 4;
    case 5:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

void TGCodeSender::FeedOverrideStep(int code) {
  const int offset = OverrideOffset(code);
  if (CNC && offset >= 0) CNC->SendRealtime(char(Grbl::FeedOverrideReset + offset));
}

void TGCodeSender::SpindleOverrideStep(int code) {
  const int offset = OverrideOffset(code);
  if (CNC && offset >= 0) CNC->SendRealtime(char(Grbl::SpindleOverrideReset + offset));
}

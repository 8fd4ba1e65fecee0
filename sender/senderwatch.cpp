// How TGCodeSender watches the controller: a controller that stops
// answering the status poll, an answer lost on the line while the machine
// stands idle, and a lost connection that comes back.
#include <QTimer>

#include "cnc.h"
#include "comport.h"
#include "gcodesender.h"

namespace {

bool IsProgramTag(const QString& tag) {
  return !tag.contains(u'#');
}

// Seconds a command dwells: the P word of a line that holds the word G4
// (G04, G4.0); 0 for every other line.
double DwellSeconds(const QString& command) {
  bool dwell = false;
  double seconds = 0;
  const qsizetype size = command.size();
  for (qsizetype i = 0; i < size;) {
    const QChar letter = command[i].toUpper();
    qsizetype end = i + 1;
    while (end < size && (command[end].isDigit() || command[end] == u'.' || command[end] == u'-' ||
                          command[end] == u'+' || command[end] == u' '))
      ++end;
    bool isNumber = false;
    const double value = command.mid(i + 1, end - i - 1).remove(u' ').toDouble(&isNumber);
    if (isNumber && letter == u'G' && value == 4) dwell = true;
    if (isNumber && letter == u'P') seconds = value;
    i = end;
  }
  return dwell && seconds > 0 ? seconds : 0;
}

}  // namespace

QString TGCodeSender::PortName() const {
  return CNC && CNC->Port ? CNC->Port->Name() : QString();
}

void TGCodeSender::PollStatus() {
  if (Status == gcsHome || !CNC) {
    QuietSince = -1;  // homing is not polled; its silence says nothing
    return;
  }
  // Only a controller that has answered on an open port is asked.
  const bool asking = CNC->Connected() && CNC->Ready;
  CNC->SendRealtime('?');
  WatchForSilence(asking && CNC->Connected());
}

void TGCodeSender::WatchForSilence(bool asked) {
  if (!asked) {
    QuietSince = -1;
    return;
  }
  // Reports waiting behind an open notice are answers all the same.
  if (CNC->InputHeldBack()) {
    ControllerAnswers();
    return;
  }
  const qint64 now = Clock();
  if (QuietSince < 0) QuietSince = now;
  if (Silent || now - QuietSince < SilenceMs) return;
  // A long move or dwell is normal and is not stopped for: the controller
  // reports all the while. Silence is named once.
  SetSilent(true, true);
}

void TGCodeSender::ControllerAnswers() {
  QuietSince = Clock();
  if (Silent) SetSilent(false, true);
}

void TGCodeSender::ForgetSilence() {
  QuietSince = -1;
  if (Silent) SetSilent(false, false);
}

void TGCodeSender::SetSilent(bool silent, bool say) {
  Silent = silent;
  if (say)
    Tell((silent ? QStringLiteral("GSENDER: CONTROLLER NOT ANSWERING ON %1")
                 : QStringLiteral("GSENDER: CONTROLLER ANSWERING AGAIN ON %1"))
             .arg(PortName()));
  if (OnAnsweringChange) OnAnsweringChange();
}

void TGCodeSender::Tell(const QString& text) {
  Log.Add(text);
  Messages.Add(text);
}

// GRBL answers every line it has taken, and takes every line while it is
// idle. Idle, still and with answers due for longer than any pending dwell
// can last, it has nothing left to answer: the answer went missing.
void TGCodeSender::WatchForLostAnswer() {
  const bool due = CNC && !CNC->PendingCommands.empty() && CNC->State == QLatin1String("Idle") &&
                   !LostAnswer && !StoppingMachine() && ToolChangeState != tcsPrompting &&
                   !CNC->LinesHeldBack();
  if (!due) {
    StillSince = -1;
    return;
  }
  const qint64 now = Clock();
  if (StillSince < 0 || !(CNC->MachinePos == StillAt)) {
    StillSince = now;
    StillAt = CNC->MachinePos;
    return;
  }
  if (now - StillSince <= LostAnswerMs + PendingDwellMs()) return;
  ReportLostAnswer();
}

qint64 TGCodeSender::PendingDwellMs() const {
  double seconds = 0;
  for (const TPendingCommand& entry : CNC->PendingCommands) seconds += DwellSeconds(entry.Command);
  return qint64(seconds * 1000.0);
}

void TGCodeSender::ReportLostAnswer() {
  StillSince = -1;
  LostAnswer = true;
  LostEntries = CNC->PendingCommands.size();
  const TPendingCommand& first = CNC->PendingCommands.front();
  const QString what = IsProgramTag(first.Tag)
                           ? QStringLiteral("LINE %1 (%2)").arg(first.Tag, first.Command)
                           : QStringLiteral("%1 (%2)").arg(first.Command, first.Tag);
  if (!Streaming || Status != gcsRun) {
    // Nothing waits to be sent: the entries are let go, so that the next
    // run or command is not refused for ever.
    const QString text =
        QStringLiteral("GSENDER: NO ANSWER FOR %1, THE CONTROLLER STANDS IDLE; NOT WAITED FOR")
            .arg(what);
    Tell(text);
    DropLostAnswers();
    return;
  }
  const QString text = QStringLiteral(
                           "GSENDER: NO ANSWER FOR %1, THE CONTROLLER STANDS IDLE; SENDING "
                           "STOPPED: CONTINUE SENDS ON, STOP ENDS THE RUN")
                           .arg(what);
  Tell(text);
  // The hold notice opens from the event loop, not from inside this
  // report's handling, so the controller's input keeps flowing: an answer
  // that comes late after all is still matched to its line.
  QTimer::singleShot(0, &StatusTimer, [this] {
    if (LostAnswer && Streaming && Status == gcsRun) SetStatus(gcsHold);
  });
}

// The entries taken as lost leave the queue (answers that came late have
// taken theirs already); a tool change waiting for its "G4 P0" asks again.
void TGCodeSender::DropLostAnswers() {
  if (!LostAnswer) return;
  LostAnswer = false;
  StillSince = -1;
  if (!CNC) return;
  for (size_t i = std::min(LostEntries, CNC->PendingCommands.size()); i > 0; --i) {
    const TPendingCommand entry = CNC->PendingCommands.front();
    CNC->PendingCommands.pop_front();
    Log.Add(QStringLiteral("no answer (%1)").arg(entry.Tag));
    if (entry.Tag == QLatin1String(ToolSyncTag) && ToolSync == TToolSync::Dwell)
      ToolSync = TToolSync::None;
  }
  LostEntries = 0;
}

void TGCodeSender::HandlePortReopened() {
  ForgetSilence();
  Log.Add(QStringLiteral("%1 open again, waiting for the controller").arg(PortName()));
}

// Most boards reset when their port opens, so the machine position is
// unknown; the run the loss stopped stays stopped.
void TGCodeSender::HandleControllerBack() {
  ForgetSilence();
  QString text = QStringLiteral("GSENDER: CONTROLLER BACK ON %1").arg(PortName());
  if (!RunLostAtLine.isEmpty())
    text += QStringLiteral(", THE RUN STOPPED AT LINE %1 IS NOT RESUMED").arg(RunLostAtLine);
  text += QStringLiteral("; CHECK THE MACHINE POSITION (HOMING) BEFORE THE NEXT RUN");
  RunLostAtLine.clear();
  Tell(text);
}

// How TGCodeSender acts on what the controller watch finds: the status
// poll, an answer lost on the line, and a lost connection that comes back.
#include <QTimer>

#include "cnc.h"
#include "comport.h"
#include "gcodesender.h"
#include "grblprotocol.h"

namespace {

bool IsProgramTag(const QString& tag) {
  return !tag.contains(u'#');
}

}  // namespace

QString TGCodeSender::PortName() const {
  return CNC && CNC->Port ? CNC->Port->Name() : QString();
}

void TGCodeSender::PollStatus() {
  if (!CNC) {
    Watch.Polled(false);
    return;
  }
  // Only a controller that has answered on an open port is asked. While it
  // homes it answers no request, by design: its silence says nothing, but
  // the asking goes on, so that the end of a homing whose "ok" went missing
  // is seen (a lost answer, below).
  const bool asking = CNC->Connected() && CNC->Ready && Status != gcsHome;
  CNC->SendRealtime(Grbl::StatusRequest);
  Watch.Polled(asking && CNC->Connected());
}

void TGCodeSender::ReportLostAnswer() {
  const TPendingCommand& first = CNC->PendingCommands.front();
  const QString what = IsProgramTag(first.Tag)
                           ? QStringLiteral("LINE %1 (%2)").arg(first.Tag, first.Command)
                           : QStringLiteral("%1 (%2)").arg(first.Command, first.Tag);
  if (!Run.Streaming() || Status != gcsRun) {
    // Nothing waits to be sent: the entries are let go, so that the next
    // run or command is not refused for ever.
    Tell(QStringLiteral("GSENDER: NO ANSWER FOR %1, THE CONTROLLER STANDS IDLE; NOT WAITED FOR")
             .arg(what));
    DropLostAnswers();
    return;
  }
  Tell(QStringLiteral("GSENDER: NO ANSWER FOR %1, THE CONTROLLER STANDS IDLE; SENDING "
                      "STOPPED: CONTINUE SENDS ON, STOP ENDS THE RUN")
           .arg(what));
  // The hold notice opens from the event loop, not from inside this
  // report's handling, so the controller's input keeps flowing: an answer
  // that comes late after all is still matched to its line.
  QTimer::singleShot(0, &StatusTimer, [this] {
    if (Watch.AnswerLost() && Run.Streaming() && Status == gcsRun) SetStatus(gcsHold);
  });
}

// The entries taken as lost leave the queue (answers that came late have
// taken theirs already); a tool change waiting for its "G4 P0" asks again.
void TGCodeSender::DropLostAnswers() {
  if (!Watch.AnswerLost()) return;
  const size_t lost = Watch.LostEntries();
  Watch.LostAnswersLetGo();
  if (!CNC) return;
  if (lost > 0) Parser.AnswersMayHaveShifted();
  for (size_t i = std::min(lost, CNC->PendingCommands.size()); i > 0; --i) {
    const TPendingCommand entry = CNC->PendingCommands.front();
    CNC->PendingCommands.pop_front();
    Log.Add(QStringLiteral("no answer (%1)").arg(entry.Tag));
    // Taken as run: its answer, not the line, was lost.
    ParserTook(entry.Command);
    if (entry.Tag == QLatin1String(JogTag)) JogTakenIn();
    if (entry.Tag == QLatin1String(ToolSyncTag)) {
      if (ToolChange.Offer)
        Messages.Add(QStringLiteral("GSENDER: TOOL %1 NOT SET: THE WAIT FOR THE MACHINE TO STAND "
                                    "WAS NOT ANSWERED; CHOOSE THE TOOL AGAIN")
                         .arg(ToolChange.Offer->ID));
      ToolChange.Forget();
    }
    // The controller stands idle after the homing cycle: it ended.
    if (entry.Tag == QLatin1String(HomeTag)) HomingEnded();
  }
}

void TGCodeSender::HandlePortReopened() {
  Watch.Forget();
  Log.Add(QStringLiteral("%1 open again, waiting for the controller").arg(PortName()));
  if (OnAnsweringChange) OnAnsweringChange();
}

// Most boards reset when their port opens, so the machine position is
// unknown; the run the loss stopped stays stopped.
void TGCodeSender::HandleControllerBack() {
  Watch.Forget();
  QString text = QStringLiteral("GSENDER: CONTROLLER BACK ON %1").arg(PortName());
  if (!RunLostAtLine.isEmpty())
    text += QStringLiteral(", THE RUN STOPPED AT LINE %1 IS NOT RESUMED").arg(RunLostAtLine);
  text += QStringLiteral("; CHECK THE MACHINE POSITION (HOMING) BEFORE THE NEXT RUN");
  RunLostAtLine.clear();
  Tell(text);
  if (OnControllerBack) OnControllerBack();
}

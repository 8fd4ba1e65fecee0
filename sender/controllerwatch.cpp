#include "controllerwatch.h"

#include "cnc.h"
#include "comport.h"
#include "gcodewords.h"
#include "grblprotocol.h"

void TControllerWatch::Polled(bool asked) {
  const qint64 now = Clock();
  const bool busyGap = LastPoll >= 0 && now - LastPoll > 2 * PollMs;
  LastPoll = now;
  if (!asked || WaitsForReset()) {
    QuietSince = -1;
    return;
  }
  // Reports waiting in the port (behind an open notice, or because the panel
  // was busy) are answers all the same; so is time the panel could not read.
  if (Link->InputHeldBack() || (Link->Port && Link->Port->BytesWaiting() > 0) || busyGap) {
    Answered();
    return;
  }
  if (QuietSince < 0) QuietSince = now;
  if (IsSilent || now - QuietSince < SilenceMs) return;
  // A long move or dwell is normal: the controller reports all the while.
  // Silence is named once.
  SetSilent(true, true);
}

void TControllerWatch::Answered() {
  QuietSince = Clock();
  if (IsSilent) SetSilent(false, true);
}

void TControllerWatch::Forget() {
  QuietSince = -1;
  LastPoll = -1;
  ResetReasonText.clear();
  LostAnswersLetGo();
  if (IsSilent) SetSilent(false, false);
}

void TControllerWatch::SetSilent(bool silent, bool say) {
  IsSilent = silent;
  if (OnAnsweringChange) OnAnsweringChange(say);
}

void TControllerWatch::WaitForReset(const QString& reason) {
  ResetReasonText = reason.isEmpty() ? QStringLiteral("ALARM") : reason;
  QuietSince = -1;
  // The silence that follows is the controller's design, not a fault.
  IsSilent = false;
  if (OnAnsweringChange) OnAnsweringChange(false);
}

void TControllerWatch::ResetDone() {
  LastAlarm.clear();
  if (ResetReasonText.isEmpty()) return;
  ResetReasonText.clear();
  if (OnAnsweringChange) OnAnsweringChange(false);
}

void TControllerWatch::FollowReport(bool watched) {
  const bool due = watched && !Lost && Link && !Link->PendingCommands.empty() &&
                   Link->State == Grbl::Idle && !Link->LinesHeldBack();
  if (!due) {
    StillSince = -1;
    return;
  }
  const qint64 now = Clock();
  if (StillSince < 0 || !(Link->MachinePos == StillAt)) {
    StillSince = now;
    StillAt = Link->MachinePos;
    return;
  }
  if (now - StillSince <= LostAnswerMs + PendingDwellMs()) return;
  StillSince = -1;
  Lost = true;
  LostCount = Link->PendingCommands.size();
  if (OnAnswerLost) OnAnswerLost();
}

qint64 TControllerWatch::PendingDwellMs() const {
  double seconds = 0;
  for (const TPendingCommand& entry : Link->PendingCommands)
    seconds += DwellSeconds(entry.Command.toLatin1().toStdString());
  return qint64(seconds * 1000.0);
}

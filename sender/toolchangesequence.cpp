/*
 * Drives the wait for proven rest. StartSync queues "G4 P0" and enters Dwell, SyncAnswered moves
 * to Settling and asks for a report, and FollowReport reaches Settled once AtRest holds. Forget
 * drops both the wait and any offered tool.
 */
#include "toolchangesequence.h"

#include "cnc.h"
#include "grblprotocol.h"

bool TToolChangeSequence::AtRest() const {
  return Link && Link->PendingCommands.empty() && Link->State == Grbl::Idle &&
         Link->ReportSinceLastAnswer();
}

bool TToolChangeSequence::StartSync(const QString& tag, quint32 run) {
  if (!Link || !Link->SendCommand(QStringLiteral("G4 P0"), tag, run)) return false;
  SyncState = TSync::Dwell;
  return true;
}

void TToolChangeSequence::SyncAnswered() {
  // An answer that arrives with no dwell awaited, as after Forget, is ignored.
  if (SyncState != TSync::Dwell) return;
  // The planner is empty; a report asked for now shows where it stopped.
  SyncState = TSync::Settling;
  Link->SendRealtime(Grbl::StatusRequest);
}

bool TToolChangeSequence::FollowReport() {
  if (SyncState != TSync::Settling || !AtRest()) return false;
  SyncState = TSync::Settled;
  return true;
}

void TToolChangeSequence::Forget() {
  SyncState = TSync::None;
  Offer.reset();
}

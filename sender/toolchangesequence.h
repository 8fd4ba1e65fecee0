#pragma once

#include <QString>

#include "cnctool.h"
#include "senderstatus.h"

class TCNC;

// A tool change, and the rest every tool offset waits for.
//
// A tool's offsets are applied with a G92 line computed from the machine's
// position, so the machine must stand and its position must be fresh: every
// line before answered, then "G4 P0" (answered only when the planner is
// empty), then a status report made after that answer showing Idle. Inside
// a run the operator is asked only then; outside a run a tool chosen while
// the machine still moves waits for that rest (Offer).
class TToolChangeSequence {
 public:
  enum class TSync { None, Dwell, Settling, Settled };

  explicit TToolChangeSequence(TCNC* const& link) : Link(link) {}

  TToolChangeState State() const { return ChangeState; }
  void SetState(TToolChangeState state) { ChangeState = state; }
  TSync Sync() const { return SyncState; }
  // The machine stands, proven: nothing pending, and the newest report,
  // made after the newest answer, shows Idle.
  bool AtRest() const;

  // Queues "G4 P0" tagged tag for run; false when the link refuses it (the
  // next answer tries again).
  bool StartSync(const QString& tag, quint32 run);
  // The "G4 P0" was answered: a report is asked for at once.
  void SyncAnswered();
  // Follows a status report; true when it brought the machine to proven rest.
  bool FollowReport();
  // Rest was used (the prompt opened, the offset went out).
  void SyncUsed() { SyncState = TSync::None; }
  // Nothing awaited will come (reset, lost connection, lost answer).
  void Forget();

  // A tool chosen outside a run, waiting for the machine to stand.
  TCNCToolPtr Offer;

 private:
  TCNC* const& Link;
  TToolChangeState ChangeState = tcsNone;
  TSync SyncState = TSync::None;
};

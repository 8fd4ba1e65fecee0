#include "machinestop.h"

#include "cnc.h"
#include "grblprotocol.h"

bool TMachineStop::Stop() {
  if (!Link || !Link->Connected()) return false;
  ResumeState = TResumeState::None;
  StopState = TStopState::Holding;
  // The reset will drop whatever reaches the controller before it.
  Link->HoldLinesUntilGreeting();
  // Always a hold of its own: a hold reported before may have been resumed
  // since ("~" is acted on after the report that still shows the hold).
  Link->SendRealtime(Grbl::FeedHold);
  HoldMark = Link->MarkReports();
  return true;
}

void TMachineStop::ResetUnreported() {
  if (StopState != TStopState::Holding || !Link || !Link->Connected()) return;
  StopState = TStopState::Resetting;
  Link->SendRealtime(Grbl::SoftReset);
}

void TMachineStop::Release() {
  if (!Link || !Link->Connected()) return;
  if (Grbl::IsDoor(Link->State)) {
    StopBehindDoor();
    return;
  }
  Resume();
  Releasing = ResumeState == TResumeState::Waiting;
}

void TMachineStop::StopBehindDoor() {
  ResumeState = TResumeState::None;
  Releasing = false;
  if (Stop() && OnStopBehindDoor) OnStopBehindDoor();
}

TMachineStop::TResume TMachineStop::Resume() {
  if (!Link || !Link->Connected()) return TResume::NoLink;
  Releasing = false;
  ResumeTries = 0;
  const QString& state = Link->State;
  if (Grbl::TakesCycleStart(state)) {
    SendResume();
    return TResume::Sent;
  }
  if (state == Grbl::DoorOpen) {
    ResumeState = TResumeState::None;
    return TResume::DoorOpen;
  }
  // Still decelerating or restoring, or the reports of the hold wait
  // behind an open notice.
  ResumeState = TResumeState::Waiting;
  ResumeSince = Clock();
  return TResume::Waiting;
}

void TMachineStop::SendResume() {
  Link->SendRealtime(Grbl::CycleStart);
  ResumeMark = Link->MarkReports();
  ResumeState = TResumeState::Sent;
  ResumeSince = Clock();
  ++ResumeTries;
}

void TMachineStop::FollowReport() {
  if (!Link) return;
  const QString state = Link->State;
  FollowStop(state);
  FollowResume(state);
}

// Behind a closed door the firmware restores the spindle (Door:3) and then
// moves on by itself, whatever hold came meanwhile; without parking the axes
// stand all that time, so a reset keeps the position.
bool TMachineStop::StandsWhileRestoring(const QString& state) const {
  return state == Grbl::DoorResuming && Link->OptionsKnown() && !Link->HasOption(u'P');
}

void TMachineStop::FollowStop(const QString& state) {
  if (StopState != TStopState::Holding || !Link->ReportAfter(HoldMark)) return;
  if (Grbl::AtRestSuspended(state) || StandsWhileRestoring(state)) {
    // The reset drops what the controller has buffered; the pending
    // entries go at its greeting.
    StopState = TStopState::Resetting;
    Link->SendRealtime(Grbl::SoftReset);
  } else if (Grbl::StandsWithoutHold(state)) {
    // Nothing moves in these states and a hold never comes; the lines still
    // buffered are answered without running.
    StopState = TStopState::None;
    Link->ReleaseLines();
  } else if (state == Grbl::Run || state == Grbl::Jog || state == Grbl::Idle) {
    // Not held, in a report made after the hold: the firmware let it pass
    // (it came while the door was restoring) and went on. Hold again.
    Link->SendRealtime(Grbl::FeedHold);
    HoldMark = Link->MarkReports();
  }
}

void TMachineStop::FollowResume(const QString& state) {
  switch (ResumeState) {
    case TResumeState::None:
      return;
    case TResumeState::Waiting:
      if (Releasing && Grbl::IsDoor(state)) {
        StopBehindDoor();
      } else if (Grbl::TakesCycleStart(state)) {
        SendResume();
      } else if (state == Grbl::DoorOpen) {
        ResumeState = TResumeState::None;
        if (OnDoorOpen) OnDoorOpen();
      } else if (!Grbl::IsSuspended(state) && Clock() - ResumeSince > ResumeWaitMs) {
        ResumeState = TResumeState::None;  // no hold came to resume
      }
      return;
    case TResumeState::Sent:
      // The report that answers a request sent with "~" may have been made
      // before the controller acted on it.
      if (!Link->ReportAfter(ResumeMark)) return;
      if (!Grbl::IsSuspended(state) || state == Grbl::DoorResuming) {
        ResumeState = TResumeState::None;  // the controller goes on
        return;
      }
      if (Clock() - ResumeSince < ResumeCheckMs) return;
      if (Grbl::TakesCycleStart(state) && ResumeTries < 2) {
        SendResume();
        return;
      }
      ResumeState = TResumeState::None;
      if (state == Grbl::DoorOpen) {
        if (OnDoorOpen) OnDoorOpen();
      } else if (OnHoldPersists) {
        OnHoldPersists();
      }
      return;
  }
}

void TMachineStop::Forget() {
  StopState = TStopState::None;
  ResumeState = TResumeState::None;
  Releasing = false;
}

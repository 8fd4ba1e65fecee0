#pragma once

#include <QString>
#include <functional>

#include "statusrequests.h"

class TCNC;

// Stops the machine so that it keeps its position, and resumes a hold.
//
// A stop holds ("!") and resets (0x18) only once a status report made after
// the hold shows it complete ("Hold:0", or at rest behind the door): a
// state word read before is no evidence, since the machine may have been
// resumed since. A report made after the hold that shows the machine not
// held (the firmware ignores a hold while the door restores) holds again.
// Until the reset's greeting the link writes no line (the reset would drop
// it).
//
// A resume sends "~" in the states the controller takes it in ("Hold:0",
// "Door:0"), waits through the states on their way there ("Hold:1",
// "Door:2", "Door:3"), and reports an open door ("Door:1"), where "~" is
// ignored. Should the hold still be reported a while after "~", it is sent
// once more; then the hold is given back to the operator.
class TMachineStop {
 public:
  // A resume is checked this long (and a report made after it) after "~".
  static constexpr qint64 ResumeCheckMs = 600;
  // A resume waits this long for the hold it is to end.
  static constexpr qint64 ResumeWaitMs = 3000;

  enum class TResume { Sent, Waiting, DoorOpen, NoLink };

  TMachineStop(TCNC* const& link, const std::function<qint64()>& clock)
      : Link(link), Clock(clock) {}

  // Holds now and resets once the hold is complete. False when nothing can
  // reach the machine (no connection).
  bool Stop();
  bool Stopping() const { return StopState != TStopState::None; }
  bool Resetting() const { return StopState == TStopState::Resetting; }
  // No report comes after the hold: a controller that answers no status
  // request (homing, which no hold stops) is reset, the one way left.
  void ResetUnreported();
  TResume Resume();
  // Ends the panel's own hold of a machine at rest where a run stops (a
  // tool change abandoned). Behind the door a resume would start the
  // spindle and coolant again: there the machine is stopped (held and
  // reset) instead, also when the door opens while the release waits.
  void Release();
  bool Resuming() const { return ResumeState != TResumeState::None; }
  // The operator holds: nothing resumes that hold by itself.
  void CancelResume() {
    ResumeState = TResumeState::None;
    Releasing = false;
  }
  // Follows the state of a status report just taken in.
  void FollowReport();
  // The controller was reset or the connection lost: nothing awaited comes.
  void Forget();

  // The hold persists after the resume; the operator decides again.
  std::function<void()> OnHoldPersists;
  // The door was opened while a resume waited.
  std::function<void()> OnDoorOpen;
  // A release found the door opened: the machine is stopped instead.
  std::function<void()> OnStopBehindDoor;

 private:
  enum class TStopState { None, Holding, Resetting };
  enum class TResumeState { None, Waiting, Sent };
  void FollowStop(const QString& state);
  bool StandsWhileRestoring(const QString& state) const;
  void FollowResume(const QString& state);
  void SendResume();
  void StopBehindDoor();

  TCNC* const& Link;
  const std::function<qint64()>& Clock;
  TStopState StopState = TStopState::None;
  TStatusRequests::TMark HoldMark;
  TResumeState ResumeState = TResumeState::None;
  TStatusRequests::TMark ResumeMark;
  qint64 ResumeSince = 0;
  int ResumeTries = 0;
  bool Releasing = false;
};

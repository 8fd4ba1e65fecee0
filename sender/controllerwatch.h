#pragma once

#include <QString>
#include <functional>

#include "textutil.h"

class TCNC;

// Watches that the controller answers.
//
// Silence: the status poll asks and no report comes for SilenceMs. Time the
// panel itself was busy (the event loop did not run, so nothing could be
// read) does not count, nor does a controller told to wait for a reset: after
// a limit alarm the firmware answers nothing until it is reset, by design.
//
// A lost answer: the controller stands idle and still with answers due for
// longer than any pending dwell can last; GRBL answers every line it has
// taken and takes every line while idle, so the answer went missing.
class TControllerWatch {
 public:
  static constexpr qint64 SilenceMs = 2000;
  static constexpr qint64 LostAnswerMs = 2000;
  static constexpr qint64 PollMs = 200;

  TControllerWatch(TCNC* const& link, const std::function<qint64()>& clock)
      : Link(link), Clock(clock) {}

  // The poll ticked; asked: a request went to a controller that has
  // answered before on an open port.
  void Polled(bool asked);
  // A status report came (or waits behind an open notice).
  void Answered();
  // The connection is gone or came back: nothing is owed.
  void Forget();
  bool Silent() const { return IsSilent; }

  // The controller said it waits for a reset ("Reset to continue") after
  // this alarm; a greeting ends the wait.
  void WaitForReset(const QString& reason);
  void ResetDone();
  bool WaitsForReset() const { return !ResetReasonText.isEmpty(); }
  QString ResetReason() const { return ResetReasonText; }
  // The alarm line that came last, for the reason of a following wait.
  QString LastAlarm;

  // Follows a status report for a lost answer; watched: answers are due
  // and nothing else explains the wait (no stop, no prompt).
  void FollowReport(bool watched);
  bool AnswerLost() const { return Lost; }
  // Entries taken as lost, oldest first; an answer that comes late after
  // all takes one of them back.
  size_t LostEntries() const { return LostCount; }
  void AnswerCame() {
    StillSince = -1;
    if (LostCount > 0) --LostCount;
  }
  // The operator has decided (Continue, Stop): the wait is over.
  void LostAnswersLetGo() {
    Lost = false;
    LostCount = 0;
    StillSince = -1;
  }

  // Silent() or WaitsForReset() changed; say: the operator is to be told.
  std::function<void(bool say)> OnAnsweringChange;
  std::function<void()> OnAnswerLost;

 private:
  void SetSilent(bool silent, bool say);
  qint64 PendingDwellMs() const;

  TCNC* const& Link;
  const std::function<qint64()>& Clock;
  // Silence: the last report, or the start of the asking when it came
  // later (-1: not asking); silent once that is SilenceMs ago.
  qint64 QuietSince = -1;
  qint64 LastPoll = -1;
  bool IsSilent = false;
  QString ResetReasonText;
  // Lost answers: since when the controller stands idle and still with
  // answers due (-1: it does not), and where.
  qint64 StillSince = -1;
  TAxisTriple StillAt;
  bool Lost = false;
  size_t LostCount = 0;
};

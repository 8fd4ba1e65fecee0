#pragma once

#include <QString>

#include "statusrequests.h"

class TCNC;

// A line played on its own while the machine stood, answered with an error:
// the machine should not move for it. Answers are matched to lines by order
// only; once the line's "ok" is lost, the error of a command written after
// it (a typed one) is taken for the line's, though the line runs. A report
// made after the error that shows the machine moving, with nothing else
// written since the play began that could move it, tells so.
class TRefusedPlayCheck {
 public:
  explicit TRefusedPlayCheck(TCNC* const& link) : Link(link) {}

  // A line is played; fromRest: a report made after the last answer showed
  // the machine idle, with nothing unanswered and no jog or homing under way.
  void PlayBegan(bool fromRest) { Waiting = fromRest ? TWait::Play : TWait::None; }
  // A line written; one that could move the machine, other than the played
  // line itself, leaves nothing to tell.
  void LineWritten(const QString& line, bool playedLine);
  // The played line was answered with an error.
  void Refused();
  // Follows a status report just taken in: true once a report made after
  // the error shows the machine moving.
  bool FollowReport();
  // The controller was reset or the connection lost.
  void Forget() { Waiting = TWait::None; }

 private:
  enum class TWait { None, Play, Report };

  TCNC* const& Link;
  TWait Waiting = TWait::None;
  TStatusRequests::TMark Mark;
};

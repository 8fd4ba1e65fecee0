#pragma once

#include <QString>

#include "cnctool.h"
#include "statusrequests.h"

class TCNC;

// The controller's own word on a tool's G92 line. Answers are matched to
// lines by order only: once an "ok" is lost, the next line's answer is
// taken for this one's (an error of the line after it would be read as a
// refusal of the G92). The work offset (WCO) the controller reports after
// the line has left the queue tells whether it was taken: the one the line
// meant, or still the one before.
class TToolOffsetCheck {
 public:
  enum class TVerdict { None, Taken, Refused, Unknown };

  // Largest difference of two offsets taken for the same: the controller
  // reports three decimals, the line's numbers are rounded to three, and
  // the position the line was worked out from may be half a motor step off.
  static constexpr double Tolerance = 0.01;

  explicit TToolOffsetCheck(TCNC* const& link) : Link(link) {}

  // The line for tool was written with the offset before reported, moving
  // the work position by shift (the line's position less the one before).
  void Sent(const QString& tag, const TCNCToolPtr& tool, const TCNCToolPtr& toolBefore,
            const TAxisTriple& shift);
  // A line written after the tool line: one that may change the work offset
  // itself leaves nothing to tell.
  void LineWritten(const QString& line);
  // Follows a status report just taken in: a verdict once a report made
  // after the line left the queue has come.
  TVerdict FollowReport();
  // The controller was reset or the connection lost: its offsets are gone.
  void Forget() { Waiting = TWait::None; }

  const TCNCToolPtr& Tool() const { return LineTool; }
  const TCNCToolPtr& ToolBefore() const { return LineToolBefore; }
  const TAxisTriple& Meant() const { return MeantOffset; }
  const TAxisTriple& Before() const { return OffsetBefore; }

 private:
  enum class TWait { None, Queued, Report };
  bool Pending() const;

  TCNC* const& Link;
  TWait Waiting = TWait::None;
  QString Tag;
  TCNCToolPtr LineTool;
  TCNCToolPtr LineToolBefore;
  TAxisTriple OffsetBefore;
  TAxisTriple MeantOffset;
  TStatusRequests::TMark Mark;
};

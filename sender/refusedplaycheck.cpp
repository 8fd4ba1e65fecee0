#include "refusedplaycheck.h"

#include "cnc.h"
#include "grblprotocol.h"

void TRefusedPlayCheck::LineWritten(const QString& line, bool playedLine) {
  if (Waiting == TWait::None || playedLine) return;
  if (Grbl::LineMayMove(line)) Waiting = TWait::None;
}

void TRefusedPlayCheck::Refused() {
  if (Waiting != TWait::Play || !Link) return;
  Waiting = TWait::Report;
  Mark = Link->MarkReports();
}

bool TRefusedPlayCheck::FollowReport() {
  if (Waiting != TWait::Report || !Link || !Link->ReportAfter(Mark)) return false;
  const QString& state = Link->State;
  if (state == Grbl::Run || state == Grbl::Jog) {
    Waiting = TWait::None;
    return true;
  }
  // Standing: the line did not run, or has run already and cannot be told
  // from one refused. Held or behind the door it may still start.
  if (state == Grbl::Idle || state == Grbl::Alarm) Waiting = TWait::None;
  return false;
}

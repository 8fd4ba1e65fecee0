// Real-time commands and inputs: feed hold, safety door, cycle start,
// overrides, spindle and coolant.

#include <algorithm>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
constexpr double kSpindleRestoreSec = 4.0;  // door: spindle spin-up before resuming
constexpr double kCoolantRestoreSec = 1.0;  // door: coolant before resuming
}  // namespace

void TImpl::FeedHoldRequest() {
  switch (m_state) {
    case State::Run:
      m_state = State::Hold;
      StartDecel();
      break;
    case State::Jog:
      m_jogCancel = true;
      StartDecel();
      break;
    case State::Idle:
      m_state = State::Hold;
      m_holdComplete = true;
      break;
    default:
      break;
  }
}

// The safety door (input D or 0x84). Without parking the firmware stops as in
// a feed hold and switches spindle and coolant off; it resumes on "~" once
// the door is closed. Alarm and check mode ignore the door, homing fails.
void TImpl::DoorRequest() {
  if (m_state == State::Alarm || m_state == State::Check) return;
  if (m_state == State::Homing) {
    Abort(7);
    return;
  }
  Message("Check Door");
  switch (m_state) {
    case State::Sleep:
      return;
    case State::Jog:
      // The jog is cancelled first, and reads Jog while it slows down; the
      // door takes over once the machine stands.
      m_doorAfterJog = true;
      if (!m_jogCancel) {
        m_jogCancel = true;
        StartDecel();
      }
      return;
    case State::Door:
      if (m_doorRestoring) {  // opened again while restoring: all off again
        m_doorRestoring = false;
        m_coolantRestorePending = false;
        DoorStopped();
      }
      return;
    default:
      break;
  }
  const bool moving = Moving();  // Run or Hold:1
  m_state = State::Door;
  if (moving)
    StartDecel();
  else
    DecelDone();
}

// The door's stop is complete (Door:1, or Door:0 once closed).
void TImpl::DoorStopped() {
  m_holdComplete = true;
  m_spindleStop = 0;
  SetSpindle(0, 0);
  SetCoolant(false, false);
}

// "~" at Door:0: the spindle as the parser has it, then the coolant, each
// with its time to come up (Door:3), then the motion resumes.
void TImpl::StartDoorRestore() {
  double at = m_simNow;
  if (m_gc.Spindle != 5) {
    SetSpindle(m_gc.Spindle, m_gc.SpindleSpeed);
    at += kSpindleRestoreSec;
  }
  m_coolantRestorePending = m_gc.Flood || m_gc.Mist;
  m_coolantRestoreAt = at;
  if (m_coolantRestorePending) at += kCoolantRestoreSec;
  if (at == m_simNow) {
    Resume();
    return;
  }
  m_doorRestoring = true;
  m_restoreUntil = at;
}

// Time passes during a door restore; returns the part of `seconds` left for
// motion once it is over.
double TImpl::AdvanceDoorRestore(double seconds) {
  if (!m_doorRestoring) return seconds;
  if (m_coolantRestorePending && m_simNow >= m_coolantRestoreAt) {
    m_coolantRestorePending = false;
    SetCoolant(m_gc.Flood, m_gc.Mist);
  }
  if (m_simNow < m_restoreUntil) return 0;
  m_doorRestoring = false;
  Resume();
  return std::min(seconds, m_simNow - m_restoreUntil);
}

// Leaves a hold or the door: the planned motion goes on; an M0 is answered.
void TImpl::Resume() {
  m_holdComplete = false;
  m_state = m_planner.Empty() ? State::Idle : State::Run;
  if (m_pausedByM0) {
    m_pausedByM0 = false;
    m_freeAt = std::max(m_freeAt, NowReal());
    Answer(0);
  }
}

void TImpl::CycleStartRequest() {
  switch (m_state) {
    case State::Idle:
      if (!m_planner.Empty()) m_state = State::Run;
      break;
    case State::Hold:
      // Hold:1 (still slowing down) goes on to Hold:0 and waits there.
      if (!m_holdComplete || m_jogCancel) break;
      if (m_spindleStop == 1) {
        if (m_gc.Spindle != 5) {
          Message("Restoring spindle");
          SetSpindle(m_gc.Spindle, m_gc.SpindleSpeed);
        }
        m_spindleStop = 0;
      }
      Resume();
      break;
    case State::Door:
      // Only a closed door at rest (Door:0) resumes; Door:1 (open), Door:2
      // (stopping) and Door:3 (restoring) go on as they are.
      if (!m_holdComplete || DoorAjar() || m_doorRestoring) break;
      StartDoorRestore();
      break;
    default:
      break;
  }
}

void TImpl::ApplyOverrides(unsigned flags) {
  int feed = m_feedOvr;
  if (flags & rtFeedReset) feed = 100;
  if (flags & rtFeedPlus10) feed += 10;
  if (flags & rtFeedMinus10) feed -= 10;
  if (flags & rtFeedPlus1) feed += 1;
  if (flags & rtFeedMinus1) feed -= 1;
  feed = std::clamp(feed, 10, 200);
  int rapid = m_rapidOvr;
  if (flags & rtRapid100) rapid = 100;
  if (flags & rtRapid50) rapid = 50;
  if (flags & rtRapid25) rapid = 25;
  if (feed != m_feedOvr || rapid != m_rapidOvr) {
    m_feedOvr = feed;
    m_rapidOvr = rapid;
    m_ovrCounter = 0;
    // Every planned block's speed follows, the running one from where it is.
    m_planner.SetOverrides(feed, rapid);
    m_planner.ReinitializeCycle();
  }
  int spindle = m_spindleOvr;
  if (flags & rtSpindleReset) spindle = 100;
  if (flags & rtSpindlePlus10) spindle += 10;
  if (flags & rtSpindleMinus10) spindle -= 10;
  if (flags & rtSpindlePlus1) spindle += 1;
  if (flags & rtSpindleMinus1) spindle -= 1;
  spindle = std::clamp(spindle, 10, 200);
  if (spindle != m_spindleOvr) {
    m_spindleOvr = spindle;
    m_ovrCounter = 0;
    UpdateSpindleRpm();
  }
}

// The real-time commands of one pass, in the firmware's order: the status
// report first (so it may still show the state a hold or "~" of the same
// pass is about to change), then jog cancel, feed hold and door, then cycle
// start, then overrides and accessories. 0x18 never gets here: it acts at once.
void TImpl::ExecuteRealtime() {
  if (!m_rt) return;
  if (m_critical) {
    m_rt = 0;  // nothing but a reset is heard now
    return;
  }
  if (m_wait == Wait::Homing) {
    // The homing cycle heeds only a reset and the door; the rest waits for its end.
    if (m_rt & rtDoor) DoorRequest();
    return;
  }
  const unsigned flags = m_rt;
  m_rt = 0;
  if (flags & rtStatus) ReportStatus();
  if (flags & rtJogCancel) {
    if (m_state == State::Jog) {
      m_jogCancel = true;
      StartDecel();
    }
  }
  if (flags & rtHold) FeedHoldRequest();
  if (flags & rtDoor) DoorRequest();
  // A cycle start in the same pass as a hold, a jog cancel or the door is
  // dropped, so that the automatic one never resumes a hold.
  if ((flags & rtCycleStart) && !(flags & (rtHold | rtJogCancel | rtDoor))) CycleStartRequest();
  ApplyOverrides(flags);
  if (flags & rtSpindleStop) {
    if (m_state == State::Hold) {
      if (m_spindleStop == 0) {
        m_spindleStop = 1;
        if (m_holdComplete && m_spindleDir) SetSpindle(0, 0);
      } else {
        m_spindleStop = 0;
        if (m_gc.Spindle != 5) {
          Message("Restoring spindle");
          SetSpindle(m_gc.Spindle, m_gc.SpindleSpeed);
        }
      }
    }
  }
  if (flags & (rtFloodToggle | rtMistToggle)) {
    if (m_state == State::Idle || m_state == State::Run || m_state == State::Hold) {
      bool flood = m_flood, mist = m_mist;
      if (flags & rtFloodToggle) flood = !flood;
      if (flags & rtMistToggle) mist = !mist;
      SetCoolant(flood, mist);
      m_gc.Flood = flood;
      m_gc.Mist = mist;
    }
  }
}

void TImpl::UpdateSpindleRpm() {
  if (!m_spindleDir) {
    m_spindleRpm = 0;
    return;
  }
  const double rpm = m_gc.SpindleSpeed * m_spindleOvr / 100.0;
  const double rpmMax = m_settings.Value(30), rpmMin = m_settings.Value(31);
  if (rpmMin >= rpmMax || rpm >= rpmMax)
    m_spindleRpm = rpmMax;
  else if (rpm <= rpmMin)
    m_spindleRpm = rpm == 0 ? 0 : rpmMin;
  else
    m_spindleRpm = rpm;
}

void TImpl::SetSpindle(int direction, double speed) {
  (void)speed;
  m_spindleDir = direction == 3 || direction == 4 ? direction : 0;
  UpdateSpindleRpm();
  m_ovrCounter = 0;
}

void TImpl::SetCoolant(bool flood, bool mist) {
  m_flood = flood;
  m_mist = mist && m_build.Mist;
  m_ovrCounter = 0;
}

void TImpl::SetPins(const QString& letters) {
  QString next;
  for (const QChar c : QStringLiteral("PXYZDRHS"))
    if (letters.contains(c)) next += c;
  const QString before = m_pins;
  m_pins = next;
  auto rising = [&](char c) {
    return next.contains(QLatin1Char(c)) && !before.contains(QLatin1Char(c));
  };
  if (m_critical) {
    if (rising('R')) SoftReset();
    return;
  }
  if ((rising('X') || rising('Y') || rising('Z')) && m_settings.HardLimits() &&
      m_state != State::Alarm) {
    if (m_state == State::Homing) return;  // homing looks for exactly this
    RaiseAlarm(1);
    return;
  }
  if (rising('R')) {
    SoftReset();
    return;
  }
  if (m_wait == Wait::Probe && ProbeTouching()) EndProbe(true);
  if (rising('D')) m_rt |= rtDoor;
  if (rising('H')) m_rt |= rtHold;
  if (rising('S')) m_rt |= rtCycleStart;
  MainLoopPass();
}

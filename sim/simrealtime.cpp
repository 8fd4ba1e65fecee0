// Real-time commands and inputs: feed hold, safety door, cycle start,
// overrides, spindle and coolant.

#include <algorithm>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
constexpr double kSpindleRestoreSec = 4.0;  // door: spindle spin-up before resuming
}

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

void TImpl::DoorRequest() {
  if (m_state == State::Alarm || m_state == State::Check || m_state == State::Sleep ||
      m_state == State::Homing)
    return;
  Message("Check Door");
  if (m_state == State::Door) {
    m_doorRestoring = false;
    return;
  }
  const bool moving = Moving();
  if (m_state == State::Jog) m_jogCancel = true;
  m_state = State::Door;
  m_doorRestoring = false;
  if (moving) {
    StartDecel();
  } else {
    m_holdComplete = false;
    DecelDone();
  }
}

void TImpl::CycleStartRequest() {
  switch (m_state) {
    case State::Idle:
      AutoCycleStart();
      break;
    case State::Hold:
      if (!m_holdComplete || m_jogCancel) break;
      if (m_spindleStop == 1) {
        if (m_gc.Spindle != 5) {
          Message("Restoring spindle");
          SetSpindle(m_gc.Spindle, m_gc.SpindleSpeed);
        }
        m_spindleStop = 0;
      }
      m_holdComplete = false;
      m_state = m_blockCount > 0 ? State::Run : State::Idle;
      if (m_pausedByM0) {
        m_pausedByM0 = false;
        m_freeAt = std::max(m_freeAt, NowReal());
        Answer(0);
      }
      break;
    case State::Door:
      if (!m_holdComplete || DoorAjar() || m_doorRestoring) break;
      if (m_restoreSpindle) {
        m_restoreSpindle = false;
        if (m_gc.Spindle != 5) SetSpindle(m_gc.Spindle, m_gc.SpindleSpeed);
        SetCoolant(m_gc.Flood, m_gc.Mist);
        if (m_gc.Spindle != 5) {
          m_doorRestoring = true;
          m_restoreUntil = m_simNow + kSpindleRestoreSec;
          break;
        }
      }
      m_holdComplete = false;
      m_state = m_blockCount > 0 ? State::Run : State::Idle;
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

void TImpl::ExecuteRealtime() {
  if (!m_rt) return;
  if (m_critical) {
    m_rt = 0;  // nothing but a reset is heard now
    return;
  }
  unsigned flags = m_rt;
  m_rt = 0;
  if (flags & rtStatus) {
    if (m_state == State::Homing)
      m_rt |= rtStatus;  // answered once homing is over
    else
      ReportStatus();
  }
  if (flags & rtJogCancel) {
    if (m_state == State::Jog) {
      m_jogCancel = true;
      StartDecel();
    }
  }
  if (flags & rtHold) FeedHoldRequest();
  if (flags & rtDoor) DoorRequest();
  if (flags & rtCycleStart) CycleStartRequest();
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
  ExecuteRealtime();
}

#include "simrealtime.h"

#include <algorithm>

#include "gcodereader.h"
#include "simaccessories.h"
#include "simmotion.h"
#include "simoutput.h"

namespace {
constexpr double kSpindleRestoreSec = 4.0;  // door: spindle spin-up before resuming
constexpr double kCoolantRestoreSec = 1.0;  // door: coolant before resuming

enum TFlag : unsigned {
  fStatus = 1u << 0,
  fCycleStart = 1u << 1,
  fHold = 1u << 2,
  fDoor = 1u << 3,
  fJogCancel = 1u << 4,
  fFeedReset = 1u << 5,
  fFeedPlus10 = 1u << 6,
  fFeedMinus10 = 1u << 7,
  fFeedPlus1 = 1u << 8,
  fFeedMinus1 = 1u << 9,
  fRapid100 = 1u << 10,
  fRapid50 = 1u << 11,
  fRapid25 = 1u << 12,
  fSpindleReset = 1u << 13,
  fSpindlePlus10 = 1u << 14,
  fSpindleMinus10 = 1u << 15,
  fSpindlePlus1 = 1u << 16,
  fSpindleMinus1 = 1u << 17,
  fSpindleStop = 1u << 18,
  fFloodToggle = 1u << 19,
  fMistToggle = 1u << 20,
};

// The flag each real-time byte raises; 0 for bytes the firmware throws away.
unsigned FlagOf(unsigned char byte) {
  switch (byte) {
    case rtStatus:
      return fStatus;
    case rtCycleStart:
      return fCycleStart;
    case rtFeedHold:
      return fHold;
    case rtSafetyDoor:
      return fDoor;
    case rtJogCancel:
      return fJogCancel;
    case rtFeedReset:
      return fFeedReset;
    case rtFeedPlus10:
      return fFeedPlus10;
    case rtFeedMinus10:
      return fFeedMinus10;
    case rtFeedPlus1:
      return fFeedPlus1;
    case rtFeedMinus1:
      return fFeedMinus1;
    case rtRapid100:
      return fRapid100;
    case rtRapid50:
      return fRapid50;
    case rtRapid25:
      return fRapid25;
    case rtSpindleReset:
      return fSpindleReset;
    case rtSpindlePlus10:
      return fSpindlePlus10;
    case rtSpindleMinus10:
      return fSpindleMinus10;
    case rtSpindlePlus1:
      return fSpindlePlus1;
    case rtSpindleMinus1:
      return fSpindleMinus1;
    case rtSpindleStop:
      return fSpindleStop;
    case rtFloodToggle:
      return fFloodToggle;
    case rtMistToggle:
      return fMistToggle;
    default:
      return 0;
  }
}

// An override in percent after the coarse and fine steps of one pass,
// within 10..200.
int StepOverride(int percent, unsigned flags, unsigned reset, unsigned plus10, unsigned minus10,
                 unsigned plus1, unsigned minus1) {
  if (flags & reset) percent = 100;
  if (flags & plus10) percent += 10;
  if (flags & minus10) percent -= 10;
  if (flags & plus1) percent += 1;
  if (flags & minus1) percent -= 1;
  return std::clamp(percent, 10, 200);
}
}  // namespace

TSimRealtime::TSimRealtime(TSimMotion& motion, TSimAccessories& accessories, TGcodeReader& reader,
                           TSimOutput& output, bool mistBuilt)
    : m_motion(motion),
      m_accessories(accessories),
      m_reader(reader),
      m_output(output),
      m_mistBuilt(mistBuilt) {}

void TSimRealtime::Request(unsigned char byte) {
  if (byte == rtJogCancel && m_state != TMachineState::Jog) return;  // a jog cancel needs a jog
  if (byte == rtMistToggle && !m_mistBuilt) return;
  m_flags |= FlagOf(byte);
}

// The flags of one pass, in the firmware's order: the status report first
// (so it may still show the state a hold or "~" of the same pass is about to
// change), then jog cancel, feed hold and door, then cycle start, then
// overrides and accessories.
bool TSimRealtime::Execute(double now) {
  if (!m_flags) return true;
  if (m_critical) {
    m_flags = 0;  // nothing but a reset is heard now
    return true;
  }
  if (m_homing) {
    // Homing heeds only the door (and a reset); the rest waits for its end.
    if (m_flags & fDoor) Door();
    return false;
  }
  const unsigned flags = m_flags;
  m_flags = 0;
  if ((flags & fStatus) && OnStatusRequest) OnStatusRequest();
  if ((flags & fJogCancel) && m_state == TMachineState::Jog) {
    m_jogCancel = true;
    StartHold();
  }
  if (flags & fHold) FeedHold();
  if (flags & fDoor) Door();
  // A cycle start in the same pass as a hold, a jog cancel or the door is
  // dropped, so that the automatic one never resumes a hold.
  if ((flags & fCycleStart) && !(flags & (fHold | fJogCancel | fDoor))) CycleStart(now);
  ApplyOverrides(flags);
  if (flags & fSpindleStop) ToggleSpindleStop();
  if (flags & (fFloodToggle | fMistToggle)) ToggleCoolant(flags);
  return true;
}

void TSimRealtime::ResetOverrides() {
  ApplyOverrides(fFeedReset | fRapid100 | fSpindleReset);
}

void TSimRealtime::StartHold() {
  m_holdComplete = false;
  m_motion.Hold();
}

void TSimRealtime::FeedHold() {
  switch (m_state) {
    case TMachineState::Run:
      m_state = TMachineState::Hold;
      StartHold();
      break;
    case TMachineState::Jog:
      m_jogCancel = true;
      StartHold();
      break;
    case TMachineState::Idle:
      m_state = TMachineState::Hold;
      m_holdComplete = true;
      break;
    default:
      break;
  }
}

// The safety door (input D or 0x84). Without parking the firmware stops as in
// a feed hold and switches spindle and coolant off; it resumes on "~" once
// the door is closed. Alarm and check mode ignore the door, homing fails.
void TSimRealtime::Door() {
  if (m_state == TMachineState::Alarm || m_state == TMachineState::Check) return;
  if (m_state == TMachineState::Homing) {
    if (OnHomingDoor) OnHomingDoor();
    return;
  }
  m_output.Message("Check Door");
  switch (m_state) {
    case TMachineState::Sleep:
      return;
    case TMachineState::Jog:
      // The jog is cancelled first, and reads Jog while it slows down; the
      // door takes over once the machine stands.
      m_doorAfterJog = true;
      if (!m_jogCancel) {
        m_jogCancel = true;
        StartHold();
      }
      return;
    case TMachineState::Door:
      if (m_restoring) {  // opened again while restoring: all off again
        m_restoring = false;
        m_coolantRestorePending = false;
        DoorStopped();
      }
      return;
    default:
      break;
  }
  const bool moving = m_motion.Running();  // Run or Hold:1
  m_state = TMachineState::Door;
  if (moving)
    StartHold();
  else
    HoldStopped();
}

// The door's stop is complete (Door:1, or Door:0 once closed).
void TSimRealtime::DoorStopped() {
  m_holdComplete = true;
  m_spindleStopped = false;
  m_accessories.AllOff();
}

void TSimRealtime::HoldStopped() {
  if (m_softLimit) {
    m_softLimit = false;
    if (OnSoftLimitStopped) OnSoftLimitStopped();
    return;
  }
  if (m_jogCancel) {
    m_jogCancel = false;
    m_motion.Flush();
    m_reader.State().Position = m_motion.Position();
    if (!m_doorAfterJog) {
      m_state = TMachineState::Idle;
      return;
    }
    m_doorAfterJog = false;
    m_state = TMachineState::Door;
  }
  if (m_state == TMachineState::Door) {
    DoorStopped();
    return;
  }
  m_holdComplete = true;
  if (m_state == TMachineState::Hold && m_spindleStopped && m_accessories.SpindleOn())
    m_accessories.StopSpindle();
}

void TSimRealtime::MotionDone() {
  if (m_state == TMachineState::Run || m_state == TMachineState::Jog) m_state = TMachineState::Idle;
}

void TSimRealtime::StopForSoftLimit() {
  m_softLimit = true;
  FeedHold();
}

void TSimRealtime::PauseProgram() {
  m_state = TMachineState::Hold;
  m_holdComplete = true;
  m_pausedByProgram = true;
}

void TSimRealtime::StartHoming() {
  m_state = TMachineState::Homing;
  m_homing = true;
}

void TSimRealtime::EndHoming(double now) {
  m_homing = false;
  Execute(now);
  m_state = TMachineState::Idle;
}

void TSimRealtime::CycleStart(double now) {
  switch (m_state) {
    case TMachineState::Idle:
      if (!m_motion.Empty()) {
        m_state = TMachineState::Run;
        m_motion.Start();
      }
      break;
    case TMachineState::Hold:
      // Hold:1 (still slowing down) goes on to Hold:0 and waits there.
      if (!m_holdComplete || m_jogCancel) break;
      if (m_spindleStopped) {
        RestoreSpindle();
        m_spindleStopped = false;
      }
      Resume();
      break;
    case TMachineState::Door:
      // Only a closed door at rest (Door:0) resumes; Door:1 (open), Door:2
      // (stopping) and Door:3 (restoring) go on as they are.
      if (!m_holdComplete || DoorAjar() || m_restoring) break;
      StartDoorRestore(now);
      break;
    default:
      break;
  }
}

void TSimRealtime::RestoreSpindle() {
  const TGcState& modes = m_reader.State();
  if (modes.Spindle == TSpindleMode::Off) return;
  m_output.Message("Restoring spindle");
  m_accessories.SetSpindle(modes.Spindle, modes.SpindleSpeed);
}

// "~" at Door:0: the spindle as the parser has it, then the coolant, each
// with its time to come up (Door:3), then the motion resumes.
void TSimRealtime::StartDoorRestore(double now) {
  const TGcState& modes = m_reader.State();
  double at = now;
  if (modes.Spindle != TSpindleMode::Off) {
    m_accessories.SetSpindle(modes.Spindle, modes.SpindleSpeed);
    at += kSpindleRestoreSec;
  }
  m_coolantRestorePending = modes.Flood || modes.Mist;
  m_coolantRestoreAt = at;
  if (m_coolantRestorePending) at += kCoolantRestoreSec;
  if (at == now) {
    Resume();
    return;
  }
  m_restoring = true;
  m_restoreUntil = at;
}

double TSimRealtime::NextEvent() const {
  if (!m_restoring) return -1;
  return m_coolantRestorePending ? std::min(m_coolantRestoreAt, m_restoreUntil) : m_restoreUntil;
}

// Time passes during a door restore; returns the part of `seconds` left for
// motion once it is over.
double TSimRealtime::AdvanceRestore(double now, double seconds) {
  if (!m_restoring) return seconds;
  if (m_coolantRestorePending && now >= m_coolantRestoreAt) {
    m_coolantRestorePending = false;
    m_accessories.SetCoolant(m_reader.State().Flood, m_reader.State().Mist);
  }
  if (now < m_restoreUntil) return 0;
  m_restoring = false;
  Resume();
  return std::min(seconds, now - m_restoreUntil);
}

// Leaves a hold or the door: the planned motion goes on; an M0 is answered.
void TSimRealtime::Resume() {
  m_holdComplete = false;
  m_state = m_motion.Empty() ? TMachineState::Idle : TMachineState::Run;
  m_motion.Start();
  if (m_pausedByProgram) {
    m_pausedByProgram = false;
    if (OnPauseEnded) OnPauseEnded();
  }
}

void TSimRealtime::ApplyOverrides(unsigned flags) {
  const int feed = StepOverride(m_feedOverride, flags, fFeedReset, fFeedPlus10, fFeedMinus10,
                                fFeedPlus1, fFeedMinus1);
  int rapid = m_rapidOverride;
  if (flags & fRapid100) rapid = 100;
  if (flags & fRapid50) rapid = 50;
  if (flags & fRapid25) rapid = 25;
  if (feed != m_feedOverride || rapid != m_rapidOverride) {
    m_feedOverride = feed;
    m_rapidOverride = rapid;
    m_motion.SetOverrides(feed, rapid);
    if (OnOverridesChanged) OnOverridesChanged();
  }
  const int spindle = StepOverride(m_spindleOverride, flags, fSpindleReset, fSpindlePlus10,
                                   fSpindleMinus10, fSpindlePlus1, fSpindleMinus1);
  if (spindle != m_spindleOverride) {
    m_spindleOverride = spindle;
    m_accessories.SetSpindleOverride(spindle);
    if (OnOverridesChanged) OnOverridesChanged();
  }
}

// Spindle stop: only in a hold; the second press brings the spindle back.
void TSimRealtime::ToggleSpindleStop() {
  if (m_state != TMachineState::Hold) return;
  if (!m_spindleStopped) {
    m_spindleStopped = true;
    if (m_holdComplete && m_accessories.SpindleOn()) m_accessories.StopSpindle();
  } else {
    m_spindleStopped = false;
    RestoreSpindle();
  }
}

// The coolant toggles act in Idle, Run and Hold, and the parser's modes follow.
void TSimRealtime::ToggleCoolant(unsigned flags) {
  if (m_state != TMachineState::Idle && m_state != TMachineState::Run &&
      m_state != TMachineState::Hold)
    return;
  bool flood = m_accessories.Flood(), mist = m_accessories.Mist();
  if (flags & fFloodToggle) flood = !flood;
  if (flags & fMistToggle) mist = !mist;
  m_accessories.SetCoolant(flood, mist);
  m_reader.State().Flood = flood;
  m_reader.State().Mist = mist;
}

bool TSimRealtime::Busy() const {
  switch (m_state) {
    case TMachineState::Homing:
    case TMachineState::Run:
    case TMachineState::Hold:
    case TMachineState::Jog:
    case TMachineState::Door:
      return true;
    default:
      return false;
  }
}

// The firmware's main loop sits in its suspend loop while held, in the
// door, asleep or cancelling a jog: it reads no line and carries the one it
// is on no further until the machine is resumed.
bool TSimRealtime::Suspended() const {
  return m_state == TMachineState::Hold || m_state == TMachineState::Door ||
         m_state == TMachineState::Sleep || m_jogCancel;
}

QByteArray TSimRealtime::StateText() const {
  switch (m_state) {
    case TMachineState::Idle:
      return "Idle";
    case TMachineState::Alarm:
      return "Alarm";
    case TMachineState::Check:
      return "Check";
    case TMachineState::Homing:
      return "Home";
    case TMachineState::Run:
      return "Run";
    case TMachineState::Jog:
      return "Jog";
    case TMachineState::Sleep:
      return "Sleep";
    case TMachineState::Hold:
      if (m_jogCancel) return "Jog";
      return m_holdComplete ? "Hold:0" : "Hold:1";
    case TMachineState::Door:
      if (m_restoring) return "Door:3";
      if (!m_holdComplete) return "Door:2";
      return DoorAjar() ? "Door:1" : "Door:0";
  }
  return {};
}

void TSimRealtime::Restart() {
  m_flags = 0;
  m_holdComplete = m_jogCancel = m_doorAfterJog = m_softLimit = false;
  m_critical = m_pausedByProgram = m_homing = false;
  m_restoring = m_coolantRestorePending = false;
  m_spindleStopped = false;
  m_feedOverride = m_rapidOverride = m_spindleOverride = 100;
  m_motion.SetOverrides(100, 100);
  m_accessories.SetSpindleOverride(100);
  if (m_state == TMachineState::Alarm || m_state == TMachineState::Sleep) {
    m_state = TMachineState::Alarm;
    m_output.Message("'$H'|'$X' to unlock");
  } else {
    m_state = TMachineState::Idle;
    if (DoorAjar()) Door();
  }
}

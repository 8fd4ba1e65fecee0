// Planner, motion in simulated time, resets and alarms, homing and probing.

#include <algorithm>
#include <cmath>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
// Far beyond any travel; keeps differences of positions within 32 bits.
constexpr long kMaxSteps = 1L << 29;
}  // namespace

// The firmware's planner works in whole steps: each target is rounded to the
// nearest step (in single precision, as the firmware computes it), and a move
// that makes no step is dropped.
TSteps TImpl::ToSteps(const TVec3& mm) const {
  TSteps steps{};
  for (size_t i = 0; i < 3; ++i) {
    const float perMm = float(m_settings.StepsPerMm(int(i)));
    const long rounded = perMm > 0 ? std::lround(float(mm[i]) * perMm) : 0;
    steps[i] = std::int32_t(std::clamp(rounded, -kMaxSteps, kMaxSteps));
  }
  return steps;
}

TVec3 TImpl::ToMm(const TSteps& steps) const {
  TVec3 mm{};
  for (size_t i = 0; i < 3; ++i) {
    const double perMm = m_settings.StepsPerMm(int(i));
    mm[i] = perMm > 0 ? steps[i] / perMm : 0;
  }
  return mm;
}

void TImpl::SyncParserPosition() {
  m_gc.Position = MachinePos();
}

bool TImpl::PushBlock(const TVec3& target, double rate, TBlockKind kind) {
  return m_planner.Add(ToSteps(target), rate, kind);
}

void TImpl::FlushPlanner() {
  m_stepper.Reset();
  m_planner.Reset(m_stepper.Position());
}

bool TImpl::Moving() const {
  switch (m_state) {
    case State::Run:
    case State::Jog:
    case State::Homing:
      return true;
    case State::Hold:
    case State::Door:
      return m_stepper.Holding();
    default:
      return false;
  }
}

bool TImpl::Synced() const {
  return m_planner.Empty() && m_state != State::Run;
}

bool TImpl::Suspended() const {
  return m_state == State::Hold || m_state == State::Door || m_state == State::Sleep;
}

void TImpl::CycleStop() {
  if (m_state == State::Run || m_state == State::Jog) m_state = State::Idle;
}

// Runs the planned motion for `seconds`; a hold that comes to rest and the
// end of the planned motion change the state.
void TImpl::AdvanceMotion(double seconds) {
  while (Moving() && !m_planner.Empty()) {
    const TSimStepper::TEvent event = m_stepper.Run(seconds);
    if (event == TSimStepper::TEvent::None) break;
    if (event == TSimStepper::TEvent::Stopped || (m_stepper.Holding() && m_stepper.Speed() <= 0)) {
      DecelDone();
    }
  }
  if (m_planner.Empty()) {
    if (m_stepper.Holding()) DecelDone();
    if (m_state == State::Homing) {
      NextHomingPhase();
    } else {
      CycleStop();
    }
  }
}

// A feed hold: the machine slows down at the acceleration limit.
void TImpl::StartDecel() {
  if (!m_planner.Empty() && m_stepper.Speed() > 0) {
    m_stepper.StartHold();
    m_holdComplete = false;
  } else {
    DecelDone();
  }
}

// The machine has come to rest in a hold, the door, a jog cancel or a
// soft-limit stop.
void TImpl::DecelDone() {
  m_stepper.EndHold();
  if (m_softLimit) {
    m_softLimit = false;
    RaiseAlarm(2);
    return;
  }
  if (m_jogCancel) {
    m_jogCancel = false;
    FlushPlanner();
    SyncParserPosition();
    if (!m_doorAfterJog) {
      m_state = State::Idle;
      return;
    }
    m_doorAfterJog = false;
    m_state = State::Door;
  } else {
    // The rest of the running block and those behind it, planned from rest.
    m_planner.ReinitializeCycle();
  }
  if (m_state == State::Door) {
    DoorStopped();
    return;
  }
  m_holdComplete = true;
  if (m_state == State::Hold && m_spindleStop == 1 && m_spindleDir) SetSpindle(0, 0);
}

// 0x18: stops everything; a reset while the machine moves loses the position
// (ALARM:3, or ALARM:6 during homing).
void TImpl::SoftReset() {
  const bool moving = m_state == State::Run || m_state == State::Jog || m_state == State::Homing ||
                      m_stepper.Holding();
  Abort(!moving ? 0 : m_state == State::Homing ? 6 : 3);
}

// The firmware's abort: everything stops at once, the alarm (if any) is
// printed, and the firmware starts over. The line it was carrying out (a
// dwell, a wait for the motion to end or for room in the planner, homing)
// returns at the abort and is answered before the greeting.
void TImpl::Abort(int alarm) {
  SetSpindle(0, 0);
  SetCoolant(false, false);
  if (alarm) {
    m_out += "ALARM:";
    m_out += QByteArray::number(alarm);
    m_out += "\r\n";
    m_state = State::Alarm;
  }
  if (m_lineActive) Answer(0, false);
  m_critical = false;
  Reinitialize();
}

// What the firmware does after any reset: the receive buffer, planner, parser
// state, G92 offsets and overrides start afresh; the position is kept.
void TImpl::Reinitialize() {
  ResetReceiveBuffer();
  FlushPlanner();
  m_jogCancel = false;
  m_softLimit = false;
  m_holdComplete = false;
  m_doorRestoring = false;
  m_coolantRestorePending = false;
  m_doorAfterJog = false;
  m_pausedByM0 = false;
  m_wait = Wait::None;
  m_lineActive = false;
  m_plan.Moves.clear();
  m_rt = 0;
  m_gc = TGcState{};
  m_gc.CoordSystem = m_params.Coord[0];
  SyncParserPosition();
  m_feedOvr = m_rapidOvr = m_spindleOvr = 100;
  m_planner.SetOverrides(m_feedOvr, m_rapidOvr);
  m_spindleStop = 0;
  m_probePos = TVec3{};
  m_probeOk = false;
  m_wcoCounter = 0;
  m_ovrCounter = 0;
  m_spindleDir = 0;
  m_spindleRpm = 0;
  m_flood = m_mist = false;
  m_freeAt = NowReal();
  m_out += "\r\nGrbl ";
  m_out +=
      m_build.Version.left(m_build.Version.indexOf('.', 2) < 0 ? m_build.Version.size()
                                                               : m_build.Version.indexOf('.', 2));
  m_out += " ['$' for help]\r\n";
  if (m_state == State::Alarm || m_state == State::Sleep) {
    m_state = State::Alarm;
    Message("'$H'|'$X' to unlock");
  } else {
    m_state = State::Idle;
    if (DoorAjar()) DoorRequest();
  }
}

void TImpl::RaiseAlarm(int code) {
  SetSpindle(0, 0);
  SetCoolant(false, false);
  FlushPlanner();
  m_state = State::Alarm;
  m_out += "ALARM:";
  m_out += QByteArray::number(code);
  m_out += "\r\n";
  if (code == 4 || code == 5) return;  // probing: no reset follows
  if (code == 1 || code == 2) {
    // A limit: nothing is heard or answered until a reset, "?" included.
    // The line being carried out returns at that reset and is answered then.
    Message("Reset to continue");
    m_critical = true;
    m_wait = Wait::None;
    return;
  }
  Reinitialize();
}

// A move beyond the soft limits: a running machine first stops as in a feed
// hold, so that its position is kept; then ALARM:2.
void TImpl::SoftLimit() {
  if (m_state != State::Run) {
    RaiseAlarm(2);
    return;
  }
  m_softLimit = true;
  m_wait = Wait::SoftLimit;
  FeedHoldRequest();
}

// Homing: Z first, then X and Y together; each seeks its switch, pulls off,
// approaches slowly and pulls off again. Switches sit at the positive end of
// machine space (or the negative end for axes set in $23).
void TImpl::StartHoming() {
  m_state = State::Homing;
  m_wait = Wait::Homing;
  m_homingPhase = 0;
  NextHomingPhase();
}

void TImpl::NextHomingPhase() {
  const double pulloff = m_settings.Value(27);
  const double seek = m_settings.Value(25), feed = m_settings.Value(24);
  const int mask = int(m_settings.Value(23));
  auto homed = [&](int axis) {
    return (mask & (1 << axis)) ? -m_settings.MaxTravel(axis) + pulloff : -pulloff;
  };
  auto sw = [&](int axis) { return (mask & (1 << axis)) ? -m_settings.MaxTravel(axis) : 0.0; };
  while (m_homingPhase < 8) {
    const int cycle = m_homingPhase / 4;  // 0: Z, 1: X and Y
    const int step = m_homingPhase % 4;   // seek, pull off, locate, pull off
    ++m_homingPhase;
    TVec3 target = MachinePos();
    double rate = seek;
    for (int axis = 0; axis < 3; ++axis) {
      const bool inCycle = cycle == 0 ? axis == 2 : axis != 2;
      if (!inCycle) continue;
      const double away = (mask & (1 << axis)) ? pulloff : -pulloff;
      switch (step) {
        case 0:
          target[size_t(axis)] = sw(axis);
          break;
        case 1:
          target[size_t(axis)] = sw(axis) + away;
          break;
        case 2:
          target[size_t(axis)] = sw(axis);
          rate = feed;
          break;
        case 3:
          target[size_t(axis)] = homed(axis);
          break;
      }
    }
    FlushPlanner();  // each phase starts at rest where the last one ended
    if (PushBlock(target, rate, TBlockKind::Homing)) return;
  }
  // Done: the position is set from the switches, and planner and parser
  // follow. Then the real-time commands that came meanwhile are acted on,
  // still in Home ("?" is answered now), and $H is answered.
  m_stepper.SetPosition(ToSteps({homed(0), homed(1), homed(2)}));
  FlushPlanner();
  SyncParserPosition();
  m_wait = Wait::None;
  ExecuteRealtime();
  m_state = State::Idle;
  m_freeAt = std::max(m_freeAt, NowReal());
  Answer(0);
}

// Probing (G38.2..G38.5): "contact" is the probe input triggered when probing
// toward the work, and released when probing away from it.
bool TImpl::ProbeTouching() const {
  return m_pins.contains('P') != (m_plan.Probe >= 384);
}

void TImpl::EndProbe(bool contact) {
  if (contact) {
    // The parser takes the position the machine stopped at; without contact
    // it keeps the probe's target.
    m_probePos = MachinePos();
    m_probeOk = true;
    FlushPlanner();
    SyncParserPosition();
    if (m_state == State::Run) m_state = State::Idle;
  } else {
    m_probeOk = false;
    if (m_plan.Probe == 382 || m_plan.Probe == 384)
      RaiseAlarm(5);
    else
      m_probePos = MachinePos();
  }
  m_out += "[PRB:";
  AppendAxes(m_probePos);
  m_out += m_probeOk ? ":1]\r\n" : ":0]\r\n";
  m_freeAt = std::max(m_freeAt, NowReal());
  Answer(0);
}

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

bool TImpl::PushBlock(const TVec3& target, double rate, BlockKind kind) {
  TBlock block{};
  block.Start = m_plannerSteps;
  block.Target = ToSteps(target);
  if (block.Target == block.Start) return false;  // no step to take
  const TVec3 delta = ToMm({block.Target[0] - block.Start[0], block.Target[1] - block.Start[1],
                            block.Target[2] - block.Start[2]});
  block.Length = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  block.AxisLimit = 1e30;
  block.Accel = 1e30;
  for (int i = 0; i < 3; ++i) {
    const double unit = std::fabs(delta[size_t(i)]) / block.Length;
    if (unit < 1e-12) continue;
    block.AxisLimit = std::min(block.AxisLimit, m_settings.MaxRate(i) / unit);
    block.Accel = std::min(block.Accel, m_settings.Acceleration(i) / unit);
  }
  if (block.Accel <= 0 || block.Accel > 1e29) block.Accel = 10;
  block.Rate = rate;
  block.Kind = kind;
  m_blocks[size_t((m_blockHead + m_blockCount) % kPlannerSize)] = block;
  ++m_blockCount;
  m_plannerSteps = block.Target;
  return true;
}

void TImpl::PopBlock() {
  m_steps = Head().Target;
  m_blockHead = (m_blockHead + 1) % kPlannerSize;
  --m_blockCount;
}

void TImpl::FlushPlanner() {
  m_blockCount = 0;
  m_blockHead = 0;
  m_plannerSteps = m_steps;
}

double TImpl::BlockSpeed(const TBlock& block) const {
  switch (block.Kind) {
    case BlockKind::Homing:
      return std::min(block.Rate, block.AxisLimit);
    case BlockKind::Rapid:
      return block.AxisLimit * m_rapidOvr / 100.0;
    case BlockKind::Jog:
    case BlockKind::Probe:  // no feed override while probing
      return std::min(block.Rate, block.AxisLimit);
    case BlockKind::Feed:
      return std::min(block.Rate * m_feedOvr / 100.0, block.AxisLimit);
  }
  return 0;
}

bool TImpl::Moving() const {
  switch (m_state) {
    case State::Run:
    case State::Jog:
    case State::Homing:
      return true;
    case State::Hold:
    case State::Door:
      return m_decel;
    default:
      return false;
  }
}

bool TImpl::Synced() const {
  return m_blockCount == 0 && m_state != State::Run;
}

void TImpl::CycleStop() {
  if (m_state == State::Run || m_state == State::Jog) {
    m_state = State::Idle;
    m_speed = 0;
  }
}

// The position along the running block, as the firmware's Bresenham stepping
// has it: the axis with the most steps has made the whole steps of the
// distance done (a step is made once its distance is covered), the others
// follow in proportion, rounded.
void TImpl::FollowHead() {
  const TBlock& head = Head();
  std::int64_t events = 0;
  for (size_t i = 0; i < 3; ++i)
    events = std::max<std::int64_t>(events, std::abs(head.Target[i] - head.Start[i]));
  const auto done = std::clamp<std::int64_t>(
      std::int64_t(std::floor(head.Done / head.Length * double(events) + 1e-6)), 0, events);
  for (size_t i = 0; i < 3; ++i) {
    const std::int64_t delta = head.Target[i] - head.Start[i];
    const std::int64_t made = (done * std::abs(delta) + events / 2) / events;
    m_steps[i] = head.Start[i] + std::int32_t(delta < 0 ? -made : made);
  }
}

void TImpl::AdvanceMotion(double seconds) {
  seconds = AdvanceDoorRestore(seconds);
  while (seconds > 0 && m_blockCount > 0 && Moving()) {
    TBlock& block = Head();
    const double remaining = block.Length - block.Done;
    if (m_decel) {
      const double a = block.Accel;
      double v = m_speed / 60.0;  // mm/s
      const double stop = v / a;
      const double span = std::min(seconds, stop);
      const double distance = v * span - 0.5 * a * span * span;
      if (distance >= remaining) {
        const double disc = std::max(0.0, v * v - 2 * a * remaining);
        const double t = (v - std::sqrt(disc)) / a;
        seconds -= t;
        m_speed = std::sqrt(disc) * 60.0;
        PopBlock();
        if (m_speed <= 1e-9) {
          DecelDone();
          break;
        }
        continue;
      }
      block.Done += distance;
      seconds -= span;
      v -= a * span;
      m_speed = std::max(0.0, v * 60.0);
      FollowHead();
      if (span >= stop - 1e-12) {
        m_speed = 0;
        DecelDone();
      }
    } else {
      const double v = BlockSpeed(block) / 60.0;
      m_speed = v * 60.0;
      if (v <= 0) break;
      if (v * seconds >= remaining) {
        seconds -= remaining / v;
        PopBlock();
        continue;
      }
      block.Done += v * seconds;
      seconds = 0;
      FollowHead();
    }
  }
  if (m_blockCount == 0) {
    if (m_decel) DecelDone();
    if (m_state == State::Homing) {
      NextHomingPhase();
    } else {
      CycleStop();
    }
  }
}

void TImpl::StartDecel() {
  if (m_blockCount > 0 && m_speed > 0) {
    m_decel = true;
    m_holdComplete = false;
  } else {
    m_decel = false;
    m_speed = 0;
    DecelDone();
  }
}

void TImpl::DecelDone() {
  m_decel = false;
  m_speed = 0;
  if (m_blockCount > 0) {
    // The rest of the running block starts from the step the motors stopped on.
    TBlock& head = Head();
    head.Start = m_steps;
    const TVec3 rest = ToMm(
        {head.Target[0] - m_steps[0], head.Target[1] - m_steps[1], head.Target[2] - m_steps[2]});
    head.Length = std::sqrt(rest[0] * rest[0] + rest[1] * rest[1] + rest[2] * rest[2]);
    head.Done = 0;
    if (head.Start == head.Target) PopBlock();
  }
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
  const bool moving =
      m_state == State::Run || m_state == State::Jog || m_state == State::Homing || m_decel;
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
  m_decel = false;
  m_speed = 0;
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
  m_decel = false;
  m_speed = 0;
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
    if (PushBlock(target, rate, BlockKind::Homing)) return;
  }
  // Done: the position is set from the switches, and planner and parser
  // follow. Then the real-time commands that came meanwhile are acted on,
  // still in Home ("?" is answered now), and $H is answered.
  m_steps = ToSteps({homed(0), homed(1), homed(2)});
  FlushPlanner();
  SyncParserPosition();
  m_speed = 0;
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
    m_decel = false;
    m_speed = 0;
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

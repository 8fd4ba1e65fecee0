// Resets and alarms, homing, probing, and the inputs.

#include <algorithm>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
enum THomingStep { kSeek, kPullOff, kLocate, kPullOffAgain, kStepsPerCycle };
constexpr int kHomingCycles = 2;  // Z first, then X and Y together
}  // namespace

void TImpl::MotionDone() {
  if (m_realtime.State() == TMachineState::Homing)
    NextHomingPhase();
  else
    m_realtime.MotionDone();
}

// 0x18: stops everything; a reset while the machine moves loses the position
// (ALARM:3, or ALARM:6 during homing).
void TImpl::SoftReset() {
  const TMachineState state = m_realtime.State();
  const bool moving = state == TMachineState::Run || state == TMachineState::Jog ||
                      state == TMachineState::Homing || m_motion.Holding();
  Abort(!moving                          ? TAlarm::None
        : state == TMachineState::Homing ? TAlarm::HomingFailReset
                                         : TAlarm::AbortCycle);
}

// The firmware's abort: everything stops at once, the alarm (if any) is
// printed, and the firmware starts over. The line it was carrying out (a
// dwell, a wait for the motion to end or for room in the planner, homing)
// returns at the abort and is answered before the greeting.
void TImpl::Abort(TAlarm alarm) {
  m_accessories.AllOff();
  if (alarm != TAlarm::None) {
    m_output.Alarm(alarm);
    m_realtime.SetState(TMachineState::Alarm);
  }
  if (m_lineActive) Answer(TStatus::Ok, false);
  Reinitialize();
}

// What the firmware does after any reset: the receive buffer, planner, parser
// state, G92 offsets and overrides start afresh; the position is kept.
void TImpl::Reinitialize() {
  m_receiver.Clear();
  m_motion.Flush();
  m_wait = TWait::None;
  m_lineActive = false;
  m_plan.Moves.clear();
  m_reader.Reset(m_motion.Position());
  m_probe = TProbeResult{};
  m_reports.Restart();
  m_accessories.AllOff();
  m_freeAt = NowReal();
  m_output.Greeting(m_build.Version);
  m_realtime.Restart();
}

void TImpl::RaiseAlarm(TAlarm alarm) {
  m_accessories.AllOff();
  m_motion.Flush();
  m_realtime.SetState(TMachineState::Alarm);
  m_output.Alarm(alarm);
  if (alarm == TAlarm::ProbeFailInitial || alarm == TAlarm::ProbeFailContact)
    return;  // probing: no reset follows
  if (alarm == TAlarm::HardLimit || alarm == TAlarm::SoftLimit) {
    // A limit: nothing is heard or answered until a reset, "?" included.
    // The line being carried out returns at that reset and is answered then.
    m_output.Message("Reset to continue");
    m_realtime.SetCritical();
    m_wait = TWait::None;
    return;
  }
  Reinitialize();
}

// A move beyond the soft limits: a running machine first stops as in a feed
// hold, so that its position is kept; then ALARM:2.
void TImpl::SoftLimit() {
  if (m_realtime.State() != TMachineState::Run) {
    RaiseAlarm(TAlarm::SoftLimit);
    return;
  }
  m_wait = TWait::SoftLimit;
  m_realtime.StopForSoftLimit();
}

// Homing: Z first, then X and Y together; each seeks its switch, pulls off,
// approaches slowly and pulls off again. Switches sit at the positive end of
// machine space (or the negative end for axes set in $23).
void TImpl::StartHoming() {
  m_realtime.StartHoming();
  m_wait = TWait::Homing;
  m_homingPhase = 0;
  NextHomingPhase();
}

void TImpl::NextHomingPhase() {
  const double pulloff = m_settings.Value(27);
  const double seek = m_settings.Value(25), feed = m_settings.Value(24);
  const int mask = int(m_settings.Value(23));
  auto toNegative = [&](int axis) { return (mask & (1 << axis)) != 0; };
  auto homed = [&](int axis) {
    return toNegative(axis) ? -m_settings.MaxTravel(axis) + pulloff : -pulloff;
  };
  auto atSwitch = [&](int axis) { return toNegative(axis) ? -m_settings.MaxTravel(axis) : 0.0; };
  while (m_homingPhase < kHomingCycles * kStepsPerCycle) {
    const int cycle = m_homingPhase / kStepsPerCycle;
    const int step = m_homingPhase % kStepsPerCycle;
    ++m_homingPhase;
    TVec3 target = m_motion.Position();
    double rate = seek;
    for (int axis = 0; axis < 3; ++axis) {
      const bool inCycle = cycle == 0 ? axis == 2 : axis != 2;
      if (!inCycle) continue;
      const double away = toNegative(axis) ? pulloff : -pulloff;
      switch (step) {
        case kSeek:
          target[size_t(axis)] = atSwitch(axis);
          break;
        case kPullOff:
          target[size_t(axis)] = atSwitch(axis) + away;
          break;
        case kLocate:
          target[size_t(axis)] = atSwitch(axis);
          rate = feed;
          break;
        default:
          target[size_t(axis)] = homed(axis);
          break;
      }
    }
    m_motion.Flush();  // each phase starts at rest where the last one ended
    if (m_motion.Plan(target, rate, TBlockKind::Homing)) {
      m_motion.Start();
      return;
    }
  }
  // Done: the position is set from the switches, and planner and parser
  // follow. Then the real-time commands that came meanwhile are acted on,
  // still in Home ("?" is answered now), and $H is answered.
  m_motion.SetPosition({homed(0), homed(1), homed(2)});
  m_reader.State().Position = m_motion.Position();
  m_wait = TWait::None;
  m_realtime.EndHoming(m_simNow);
  LineDone();
  Answer(TStatus::Ok);
}

// Probing (G38.2..G38.5): "contact" is the probe input triggered when probing
// toward the work, and released when probing away from it.
bool TImpl::ProbeTouching() const {
  return m_realtime.Pins().contains(QLatin1Char('P')) != ProbesAway(m_plan.Next.Motion);
}

void TImpl::EndProbe(bool contact) {
  if (contact) {
    // The parser takes the position the machine stopped at; without contact
    // it keeps the probe's target.
    m_probe = {m_motion.Position(), true};
    m_motion.Flush();
    m_reader.State().Position = m_motion.Position();
    if (m_realtime.State() == TMachineState::Run) m_realtime.SetState(TMachineState::Idle);
  } else {
    m_probe.Succeeded = false;
    if (ProbeFailureIsAlarm(m_plan.Next.Motion))
      RaiseAlarm(TAlarm::ProbeFailContact);
    else
      m_probe.Position = m_motion.Position();
  }
  m_reports.Probe(m_probe, m_output.Text());
  LineDone();
  Answer(TStatus::Ok);
}

// The inputs: a newly triggered one acts like its pin.
void TImpl::SetPins(const QString& letters) {
  QString next;
  for (const QChar c : QStringLiteral("PXYZDRHS"))
    if (letters.contains(c)) next += c;
  const QString before = m_realtime.Pins();
  m_realtime.SetPins(next);
  auto rising = [&](char c) {
    return next.contains(QLatin1Char(c)) && !before.contains(QLatin1Char(c));
  };
  if (m_realtime.Critical()) {
    if (rising('R')) SoftReset();
    return;
  }
  if ((rising('X') || rising('Y') || rising('Z')) && m_settings.HardLimits() &&
      m_realtime.State() != TMachineState::Alarm) {
    if (m_realtime.State() == TMachineState::Homing) return;  // homing looks for exactly this
    RaiseAlarm(TAlarm::HardLimit);
    return;
  }
  if (rising('R')) {
    SoftReset();
    return;
  }
  if (m_wait == TWait::Probe && ProbeTouching()) EndProbe(true);
  if (rising('D')) m_realtime.Request(rtSafetyDoor);
  if (rising('H')) m_realtime.Request(rtFeedHold);
  if (rising('S')) m_realtime.Request(rtCycleStart);
  MainLoopPass();
}

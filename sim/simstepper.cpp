#include "simstepper.h"

#include <algorithm>
#include <cmath>

namespace {
// A phase that ends within this much of the time given is run to its end,
// so that rounding never leaves a sliver of a phase behind.
constexpr double kSnapSeconds = 1e-9;
}  // namespace

TSimStepper::TSimStepper(TSimPlanner& planner) : m_planner(planner) {
  m_planner.OnRunningBlockReplanned = [this] { RunningBlockReplanned(); };
}

void TSimStepper::Reset() {
  m_speed = 0;
  m_loaded = m_recalculate = m_decelOverride = m_hold = false;
}

void TSimStepper::StartHold() {
  RunningBlockReplanned();
  m_hold = true;
}

// The planner changed the running block's plan: it starts again from the
// present speed and the rest of its length.
void TSimStepper::RunningBlockReplanned() {
  if (!m_loaded) return;
  m_planner.Current()->EntrySpeedSqr = m_speed * m_speed;
  m_recalculate = true;
}

void TSimStepper::Load(TPlannerBlock& block) {
  if (!m_recalculate) {
    // A new block: it starts at its planned entry speed, or, in a hold or
    // after a block that could only slow down, at the speed the last one left.
    if (m_hold || m_decelOverride) {
      block.EntrySpeedSqr = m_speed * m_speed;
      m_decelOverride = false;
    } else {
      m_speed = std::sqrt(block.EntrySpeedSqr);
    }
  }
  m_recalculate = false;
  m_loaded = true;
  m_profile = Prepare(block, &m_decelOverride);
}

// The velocity profile of the rest of the block, from its entry speed to the
// next block's entry speed, as the firmware's segment preparation works it out.
TSimStepper::TProfile TSimStepper::Prepare(const TPlannerBlock& block, bool* decelOverride) const {
  TProfile profile;
  const double accel = block.Acceleration;
  const double halfOverAccel = 0.5 / accel;
  const double length = block.Millimeters;
  const double entrySqr = block.EntrySpeedSqr;
  if (m_hold) {
    // Slow down to rest; the block may end first, and the next one goes on.
    profile.Ramp = TRamp::Decelerate;
    const double stopAt = length - halfOverAccel * entrySqr;
    if (stopAt < 0)
      profile.ExitSpeed = std::sqrt(entrySqr - 2 * accel * length);
    else
      profile.Complete = stopAt;
    return profile;
  }
  const double exitSqr = block.Kind == TBlockKind::Homing ? 0 : m_planner.CurrentExitSpeedSqr();
  profile.ExitSpeed = std::sqrt(exitSqr);
  const double nominal = m_planner.NominalSpeed(block);
  const double nominalSqr = nominal * nominal;
  const double intersect = 0.5 * (length + halfOverAccel * (entrySqr - exitSqr));
  profile.AccelerateUntil = length;
  if (entrySqr > nominalSqr) {
    // Faster than the (overridden) nominal speed: slow down to it first.
    profile.AccelerateUntil = length - halfOverAccel * (entrySqr - nominalSqr);
    if (profile.AccelerateUntil <= 0) {
      profile.Ramp = TRamp::Decelerate;
      profile.ExitSpeed = std::sqrt(std::max(0.0, entrySqr - 2 * accel * length));
      *decelOverride = true;
    } else {
      profile.Ramp = TRamp::DecelerateToNominal;
      profile.DecelerateAfter = halfOverAccel * (nominalSqr - exitSqr);
      profile.MaximumSpeed = nominal;
    }
  } else if (intersect <= 0) {
    profile.AccelerateUntil = 0;  // accelerates all the way
    profile.MaximumSpeed = profile.ExitSpeed;
  } else if (intersect >= length) {
    profile.Ramp = TRamp::Decelerate;  // decelerates all the way
  } else {
    profile.DecelerateAfter = halfOverAccel * (nominalSqr - exitSqr);
    if (profile.DecelerateAfter < intersect) {
      // A trapezoid: reaches the nominal speed.
      profile.MaximumSpeed = nominal;
      if (entrySqr == nominalSqr)
        profile.Ramp = TRamp::Cruise;
      else
        profile.AccelerateUntil -= halfOverAccel * (nominalSqr - entrySqr);
    } else {
      // A triangle: turns to decelerate before reaching it.
      profile.AccelerateUntil = profile.DecelerateAfter = intersect;
      profile.MaximumSpeed = std::sqrt(2 * accel * intersect + exitSqr);
    }
  }
  return profile;
}

// Seconds to the end of the present phase, at constant acceleration from the
// present speed to the phase's end speed.
double TSimStepper::PhaseTime(const TPlannerBlock& block) const {
  double distance = 0, endSpeed = 0;
  switch (m_profile.Ramp) {
    case TRamp::Accelerate:
    case TRamp::DecelerateToNominal:
      distance = block.Millimeters - m_profile.AccelerateUntil;
      endSpeed = m_profile.MaximumSpeed;
      break;
    case TRamp::Cruise:
      return std::max(0.0, block.Millimeters - m_profile.DecelerateAfter) / m_profile.MaximumSpeed;
    case TRamp::Decelerate:
      distance = block.Millimeters - m_profile.Complete;
      endSpeed = m_profile.ExitSpeed;
      break;
  }
  if (distance <= 0) return 0;
  if (m_speed + endSpeed > 0) return 2 * distance / (m_speed + endSpeed);
  return std::sqrt(2 * distance / block.Acceleration);
}

// Runs the present phase for `seconds`; true when it reached its end (the
// time it took is taken from `seconds`), false when the time ran out first.
bool TSimStepper::AdvancePhase(TPlannerBlock& block, double& seconds) {
  const double phaseTime = PhaseTime(block);
  if (seconds + kSnapSeconds < phaseTime) {
    const double t = seconds;
    const double accel = block.Acceleration;
    double distance = 0;
    switch (m_profile.Ramp) {
      case TRamp::Accelerate:
        distance = m_speed * t + 0.5 * accel * t * t;
        m_speed = std::min(m_speed + accel * t, std::max(m_speed, m_profile.MaximumSpeed));
        break;
      case TRamp::Cruise:
        distance = m_profile.MaximumSpeed * t;
        break;
      case TRamp::DecelerateToNominal:
      case TRamp::Decelerate: {
        distance = m_speed * t - 0.5 * accel * t * t;
        const double floor =
            m_profile.Ramp == TRamp::Decelerate ? m_profile.ExitSpeed : m_profile.MaximumSpeed;
        m_speed = std::max(m_speed - accel * t, std::min(m_speed, floor));
        break;
      }
    }
    const double phaseEnd = m_profile.Ramp == TRamp::Cruise       ? m_profile.DecelerateAfter
                            : m_profile.Ramp == TRamp::Decelerate ? m_profile.Complete
                                                                  : m_profile.AccelerateUntil;
    block.Millimeters = std::max(phaseEnd, block.Millimeters - std::max(0.0, distance));
    seconds = 0;
    return false;
  }
  seconds = std::max(0.0, seconds - phaseTime);
  switch (m_profile.Ramp) {
    case TRamp::Accelerate:
      block.Millimeters = m_profile.AccelerateUntil;
      m_speed = m_profile.MaximumSpeed;
      m_profile.Ramp =
          block.Millimeters == m_profile.DecelerateAfter ? TRamp::Decelerate : TRamp::Cruise;
      break;
    case TRamp::DecelerateToNominal:
      block.Millimeters = m_profile.AccelerateUntil;
      m_speed = m_profile.MaximumSpeed;
      m_profile.Ramp = TRamp::Cruise;
      break;
    case TRamp::Cruise:
      block.Millimeters = m_profile.DecelerateAfter;
      m_profile.Ramp = TRamp::Decelerate;
      break;
    case TRamp::Decelerate:
      block.Millimeters = m_profile.Complete;
      m_speed = m_profile.ExitSpeed;
      break;
  }
  return true;
}

TSimStepper::TEvent TSimStepper::Run(double& seconds) {
  for (;;) {
    TPlannerBlock* block = m_planner.Current();
    if (!block) return TEvent::None;
    if (!m_loaded || m_recalculate) Load(*block);
    if (!AdvancePhase(*block, seconds)) {
      FollowBlock(*block);
      return TEvent::None;
    }
    if (block->Millimeters > m_profile.Complete) continue;  // on to the next phase
    if (m_profile.Complete > 0) {
      m_speed = 0;  // a hold came to rest; the rest of the block waits
      FollowBlock(*block);
      return TEvent::Stopped;
    }
    m_position = block->Target;
    m_planner.Discard();
    m_loaded = false;
    // The next block is taken up at once, as the firmware's preparation runs ahead.
    if (TPlannerBlock* next = m_planner.Current()) Load(*next);
    return TEvent::BlockDone;
  }
}

double TSimStepper::TimeToEvent() {
  TPlannerBlock* block = m_planner.Current();
  if (!block) return -1;
  if (!m_loaded || m_recalculate) Load(*block);
  const TProfile profile = m_profile;
  const double speed = m_speed;
  const double left = block->Millimeters;
  double total = 0;
  for (int phase = 0; phase < 4 && block->Millimeters > m_profile.Complete; ++phase) {
    double phaseTime = PhaseTime(*block);
    total += phaseTime;
    AdvancePhase(*block, phaseTime);
  }
  m_profile = profile;
  m_speed = speed;
  block->Millimeters = left;
  return total;
}

// The motors' position along the running block, as the firmware's Bresenham
// stepping has it: the axis with the most steps has made the whole steps of
// the distance done (a step is made once its distance is covered), the
// others follow in proportion, rounded.
void TSimStepper::FollowBlock(const TPlannerBlock& block) {
  const std::int64_t events = block.StepEvents;
  const double done = block.Length - block.Millimeters;
  const auto made = std::clamp<std::int64_t>(
      std::int64_t(std::floor(done / block.Length * double(events) + 1e-6)), 0, events);
  for (size_t i = 0; i < 3; ++i) {
    const std::int64_t delta = std::int64_t(block.Target[i]) - block.Start[i];
    const std::int64_t axisSteps = (made * std::llabs(delta) + events / 2) / events;
    m_position[i] = block.Start[i] + std::int32_t(delta < 0 ? -axisSteps : axisSteps);
  }
}

#include "simmotion.h"

#include <algorithm>
#include <cmath>

#include "simsettings.h"

namespace {
// Far beyond any travel; keeps differences of positions within 32 bits.
constexpr long kMaxSteps = 1L << 29;
}  // namespace

TSimMotion::TSimMotion(const TSimSettings& settings, int plannerBlocks)
    : m_settings(settings), m_planner(settings, plannerBlocks), m_stepper(m_planner) {}

// The firmware's planner works in whole steps: each target is rounded to the
// nearest step (in single precision, as the firmware computes it), and a move
// that makes no step is dropped.
TSteps TSimMotion::ToSteps(const TVec3& mm) const {
  TSteps steps{};
  for (size_t i = 0; i < 3; ++i) {
    const float perMm = float(m_settings.StepsPerMm(int(i)));
    const long rounded = perMm > 0 ? std::lround(float(mm[i]) * perMm) : 0;
    steps[i] = std::int32_t(std::clamp(rounded, -kMaxSteps, kMaxSteps));
  }
  return steps;
}

TVec3 TSimMotion::ToMm(const TSteps& steps) const {
  TVec3 mm{};
  for (size_t i = 0; i < 3; ++i) {
    const double perMm = m_settings.StepsPerMm(int(i));
    mm[i] = perMm > 0 ? steps[i] / perMm : 0;
  }
  return mm;
}

void TSimMotion::SetPosition(const TVec3& mm) {
  m_stepper.SetPosition(ToSteps(mm));
  Flush();
}

bool TSimMotion::Plan(const TVec3& target, double rateMmPerMin, TBlockKind kind) {
  return m_planner.Add(ToSteps(target), rateMmPerMin, kind);
}

void TSimMotion::Flush() {
  m_running = false;
  m_stepper.Reset();
  m_planner.Reset(m_stepper.Position());
}

void TSimMotion::SetOverrides(int feedPercent, int rapidPercent) {
  m_planner.SetOverrides(feedPercent, rapidPercent);
  m_planner.ReinitializeCycle();
}

void TSimMotion::Hold() {
  if (m_running && m_stepper.Speed() > 0)
    m_stepper.StartHold();
  else
    HoldStopped();
}

// At rest in a hold: the rest of the running block and those behind it are
// planned again from rest.
void TSimMotion::HoldStopped() {
  m_stepper.EndHold();
  m_running = false;
  m_planner.ReinitializeCycle();
  if (OnHoldStopped) OnHoldStopped();
}

double TSimMotion::TimeToEvent() {
  return m_running ? m_stepper.TimeToEvent() : -1;
}

void TSimMotion::Advance(double seconds) {
  while (m_running && !m_planner.Empty()) {
    const TSimStepper::TEvent event = m_stepper.Run(seconds);
    if (event == TSimStepper::TEvent::None) break;
    if (event == TSimStepper::TEvent::Stopped || (Holding() && m_stepper.Speed() <= 0))
      HoldStopped();
  }
  if (m_running && m_planner.Empty()) {
    if (Holding()) {
      HoldStopped();
      return;
    }
    m_running = false;
    if (OnDone) OnDone();
  }
}

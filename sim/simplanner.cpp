#include "simplanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "simsettings.h"

namespace {
constexpr double kMinimumJunctionSpeed = 0;        // mm/s, as built
constexpr double kMinimumFeedRate = 1.0 / 60.0;    // mm/s: 1 mm/min, as built
constexpr double kLargeValue = 1e38;               // a straight junction: no limit
constexpr double kJunctionCosineLimit = 0.999999;  // nearer than this is straight or a reversal

// The largest value along `unit` that keeps every axis within its own limit.
double LimitByAxes(const TVec3& axisLimits, const TVec3& unit) {
  double limit = kLargeValue;
  for (size_t i = 0; i < 3; ++i)
    if (unit[i] != 0) limit = std::min(limit, std::fabs(axisLimits[i] / unit[i]));
  return limit;
}

double Normalise(TVec3& vector) {
  const double length =
      std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
  for (double& component : vector) component /= length;
  return length;
}
}  // namespace

TSimPlanner::TSimPlanner(const TSimSettings& settings, int usableBlocks)
    : m_settings(settings), m_blocks(size_t(std::max(1, usableBlocks) + 1)) {}

int TSimPlanner::Count() const {
  return (m_head - m_tail + int(m_blocks.size())) % int(m_blocks.size());
}

double TSimPlanner::NominalSpeed(const TPlannerBlock& block) const {
  double nominal = block.ProgrammedRate;
  if (block.Kind == TBlockKind::Rapid) {
    nominal *= 0.01 * m_rapidOverride;
  } else {
    if (block.Kind == TBlockKind::Feed) nominal *= 0.01 * m_feedOverride;
    nominal = std::min(nominal, block.RapidRate);
  }
  return std::max(nominal, kMinimumFeedRate);
}

// The entry speed may not exceed the junction speed nor either block's
// nominal speed.
void TSimPlanner::SetEntryLimits(TPlannerBlock& block, double nominal,
                                 double previousNominal) const {
  const double slower = std::min(nominal, previousNominal);
  block.MaxEntrySpeedSqr = std::min(slower * slower, block.MaxJunctionSpeedSqr);
}

// The junction-deviation rule: the corner is run as an arc that stays within
// $11 of it, at the acceleration limit along the junction; from the half
// angle between the blocks, without trigonometry.
double TSimPlanner::JunctionSpeedSqr(const TVec3& unit) const {
  double cosTheta = 0;
  TVec3 junction{};
  for (size_t i = 0; i < 3; ++i) {
    cosTheta -= m_previousUnit[i] * unit[i];
    junction[i] = unit[i] - m_previousUnit[i];
  }
  const double minimumSqr = kMinimumJunctionSpeed * kMinimumJunctionSpeed;
  if (cosTheta > kJunctionCosineLimit) return minimumSqr;    // a reversal
  if (cosTheta < -kJunctionCosineLimit) return kLargeValue;  // straight on
  Normalise(junction);
  const TVec3 accelerations{m_settings.Acceleration(0), m_settings.Acceleration(1),
                            m_settings.Acceleration(2)};
  const double acceleration = LimitByAxes(accelerations, junction);
  const double sinHalfTheta = std::sqrt(0.5 * (1.0 - cosTheta));
  return std::max(minimumSqr,
                  acceleration * m_settings.Value(11) * sinHalfTheta / (1.0 - sinHalfTheta));
}

bool TSimPlanner::Add(const TSteps& target, double rateMmPerMin, TBlockKind kind) {
  TPlannerBlock& block = m_blocks[size_t(m_head)];
  block = TPlannerBlock{};
  block.Kind = kind;
  block.Start = m_position;
  block.Target = target;
  TVec3 delta{};
  for (size_t i = 0; i < 3; ++i) {
    const std::int64_t steps = std::int64_t(target[i]) - m_position[i];
    block.StepEvents = std::max<std::int64_t>(block.StepEvents, std::llabs(steps));
    const double perMm = m_settings.StepsPerMm(int(i));
    delta[i] = perMm > 0 ? double(steps) / perMm : 0;
  }
  if (block.StepEvents == 0) return false;
  block.Unit = delta;
  block.Length = block.Millimeters = Normalise(block.Unit);
  const TVec3 accelerations{m_settings.Acceleration(0), m_settings.Acceleration(1),
                            m_settings.Acceleration(2)};
  const TVec3 rates{m_settings.MaxRate(0), m_settings.MaxRate(1), m_settings.MaxRate(2)};
  block.Acceleration = LimitByAxes(accelerations, block.Unit);
  block.RapidRate = LimitByAxes(rates, block.Unit) / 60.0;
  block.ProgrammedRate = kind == TBlockKind::Rapid ? block.RapidRate : rateMmPerMin / 60.0;
  m_head = Next(m_head);
  ++m_added;
  if (kind == TBlockKind::Homing) return true;  // runs alone, from rest to rest

  // A block that starts an empty planner starts from rest.
  block.MaxJunctionSpeedSqr = Count() == 1 ? 0 : JunctionSpeedSqr(block.Unit);
  const double nominal = NominalSpeed(block);
  SetEntryLimits(block, nominal, m_previousNominal);
  m_previousNominal = nominal;
  m_previousUnit = block.Unit;
  m_position = target;
  Recalculate();
  return true;
}

double TSimPlanner::CurrentExitSpeedSqr() const {
  const int next = Next(m_tail);
  return next == m_head ? 0 : m_blocks[size_t(next)].EntrySpeedSqr;
}

void TSimPlanner::Discard() {
  if (Empty()) return;
  if (m_tail == m_planned) m_planned = Next(m_tail);
  m_tail = Next(m_tail);
}

void TSimPlanner::Reset(const TSteps& position) {
  m_head = m_tail = m_planned = 0;
  m_previousUnit = TVec3{};
  m_previousNominal = 0;
  m_position = position;
}

void TSimPlanner::SetOverrides(int feedPercent, int rapidPercent) {
  m_feedOverride = feedPercent;
  m_rapidOverride = rapidPercent;
  double previousNominal = kLargeValue;
  for (int index = m_tail; index != m_head; index = Next(index)) {
    TPlannerBlock& block = m_blocks[size_t(index)];
    if (block.Kind == TBlockKind::Homing) continue;
    const double nominal = NominalSpeed(block);
    SetEntryLimits(block, nominal, previousNominal);
    previousNominal = nominal;
  }
  m_previousNominal = previousNominal;
}

void TSimPlanner::ReinitializeCycle() {
  RunningBlockReplanned();
  m_planned = m_tail;
  Recalculate();
}

void TSimPlanner::RunningBlockReplanned() {
  if (OnRunningBlockReplanned) OnRunningBlockReplanned();
}

// The look-ahead, as the firmware plans it: blocks up to m_planned are
// optimal already and stay as they are.
void TSimPlanner::Recalculate() {
  if (Empty()) return;
  int index = Previous(m_head);
  if (index == m_planned) return;  // one block to plan: it starts and ends at rest

  // Reverse pass: the last block ends at rest; each block before it may
  // enter as fast as it can still slow down to the next one's entry.
  TPlannerBlock* current = &m_blocks[size_t(index)];
  current->EntrySpeedSqr =
      std::min(current->MaxEntrySpeedSqr, 2 * current->Acceleration * current->Millimeters);
  index = Previous(index);
  if (index == m_planned) {
    if (index == m_tail) RunningBlockReplanned();
  } else {
    while (index != m_planned) {
      const TPlannerBlock* next = current;
      current = &m_blocks[size_t(index)];
      index = Previous(index);
      if (index == m_tail) RunningBlockReplanned();
      if (current->EntrySpeedSqr != current->MaxEntrySpeedSqr) {
        current->EntrySpeedSqr =
            std::min(current->MaxEntrySpeedSqr,
                     next->EntrySpeedSqr + 2 * current->Acceleration * current->Millimeters);
      }
    }
  }

  // Forward pass: no block enters faster than the one before it can
  // accelerate to; a block that accelerates all the way, or enters at its
  // limit, fixes the plan up to it.
  TPlannerBlock* next = &m_blocks[size_t(m_planned)];
  index = Next(m_planned);
  while (index != m_head) {
    current = next;
    next = &m_blocks[size_t(index)];
    if (current->EntrySpeedSqr < next->EntrySpeedSqr) {
      const double reachable =
          current->EntrySpeedSqr + 2 * current->Acceleration * current->Millimeters;
      if (reachable < next->EntrySpeedSqr) {
        next->EntrySpeedSqr = reachable;
        m_planned = index;
      }
    }
    if (next->EntrySpeedSqr == next->MaxEntrySpeedSqr) m_planned = index;
    index = Next(index);
  }
}

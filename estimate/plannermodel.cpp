#include "plannermodel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPerMinute = 1.0 / 60.0;          // mm/min to mm/s
constexpr double kMinimumNominal = kPerMinute;     // mm/s: the firmware's least feed, 1 mm/min
constexpr double kStraightOn = 1e38;               // a straight junction sets no limit
constexpr double kJunctionCosineLimit = 0.999999;  // nearer than this: straight or a reversal

// The firmware rounds a target to whole steps in single precision.
std::int64_t Steps(double mm, double perMm) {
  // Halves away from nought, as lround does, without the library call.
  const float scaled = float(mm) * float(perMm);
  return perMm > 0
             ? std::int64_t(scaled < 0 ? -std::floor(0.5f - scaled) : std::floor(scaled + 0.5f))
             : 0;
}

// The largest value along (z, x) that keeps each axis within its own
// limit: limit / |component| of the axis that binds first (one division).
double AlongMove(double limitZ, double limitX, double z, double x) {
  z = std::fabs(z);
  x = std::fabs(x);
  if (z == 0 && x == 0) return kStraightOn;
  return z * limitX >= x * limitZ ? limitZ / z : limitX / x;
}
}  // namespace

double BlockSeconds(double length, double acceleration, double nominal, double entrySqr,
                    double exitSqr) {
  const double perAcceleration = 1.0 / acceleration;
  const double nominalSqr = nominal * nominal;
  const double entry = std::sqrt(entrySqr), exit = std::sqrt(exitSqr);
  const double up = std::max(0.0, nominalSqr - entrySqr) * 0.5 * perAcceleration;
  const double down = std::max(0.0, nominalSqr - exitSqr) * 0.5 * perAcceleration;
  if (up + down <= length)
    return (std::max(0.0, nominal - entry) + std::max(0.0, nominal - exit)) * perAcceleration +
           (length - up - down) / nominal;
  const double peakSqr =
      std::max({0.5 * (2 * acceleration * length + entrySqr + exitSqr), entrySqr, exitSqr});
  return (2 * std::sqrt(peakSqr) - entry - exit) * perAcceleration;
}

TPlannerModel::TPlannerModel(const TPlannerSettings& settings)
    : m_settings(settings),
      m_ring(size_t(std::max(1, settings.PlannerBlocks))),
      m_candidates(m_ring.size() + 1),
      m_mmPerStepZ(settings.StepsPerMmZ > 0 ? 1.0 / settings.StepsPerMmZ : 0),
      m_mmPerStepX(settings.StepsPerMmX > 0 ? 1.0 / settings.StepsPerMmX : 0) {}

void TPlannerModel::SetPosition(double z, double x) {
  RunToRest();
  m_stepZ = Steps(z, m_settings.StepsPerMmZ);
  m_stepX = Steps(x, m_settings.StepsPerMmX);
}

// The junction-deviation rule: the corner is taken as an arc that stays
// within $11 of it, at the acceleration allowed along the junction.
double TPlannerModel::JunctionSpeedSqr(double unitZ, double unitX) const {
  const double cosTheta = -(m_previousUnitZ * unitZ + m_previousUnitX * unitX);
  if (cosTheta > kJunctionCosineLimit) return 0;             // a reversal stops
  if (cosTheta < -kJunctionCosineLimit) return kStraightOn;  // straight on
  // Along the junction's direction; AlongMove of an unnormalised vector is
  // that of the unit vector divided by its length.
  const double junctionZ = unitZ - m_previousUnitZ, junctionX = unitX - m_previousUnitX;
  const double length = std::sqrt(junctionZ * junctionZ + junctionX * junctionX);
  const double acceleration =
      AlongMove(m_settings.AccelerationZ, m_settings.AccelerationX, junctionZ, junctionX) * length;
  const double sinHalfTheta = std::sqrt(0.5 * (1.0 - cosTheta));
  return acceleration * m_settings.JunctionDeviation * sinHalfTheta / (1.0 - sinHalfTheta);
}

void TPlannerModel::AddMove(double z, double x, double feed, bool rapid, qsizetype tag) {
  const std::int64_t stepZ = Steps(z, m_settings.StepsPerMmZ);
  const std::int64_t stepX = Steps(x, m_settings.StepsPerMmX);
  if (stepZ == m_stepZ && stepX == m_stepX) return;
  const double dz = double(stepZ - m_stepZ) * m_mmPerStepZ;
  const double dx = double(stepX - m_stepX) * m_mmPerStepX;
  m_stepZ = stepZ;
  m_stepX = stepX;

  TBlock block;
  block.Tag = tag;
  block.Length = std::sqrt(dz * dz + dx * dx);
  const double perLength = 1.0 / block.Length;
  block.UnitZ = dz * perLength;
  block.UnitX = dx * perLength;
  block.Acceleration =
      AlongMove(m_settings.AccelerationZ, m_settings.AccelerationX, block.UnitZ, block.UnitX);
  block.SpeedUpSqr = 2 * block.Acceleration * block.Length;
  const double rapidRate =
      AlongMove(m_settings.MaxRateZ, m_settings.MaxRateX, block.UnitZ, block.UnitX) * kPerMinute;
  block.Nominal =
      std::max(kMinimumNominal, rapid ? rapidRate : std::min(feed * kPerMinute, rapidRate));
  // A block that enters an empty planner starts from rest.
  const double junctionSqr = m_count == 0 ? 0 : JunctionSpeedSqr(block.UnitZ, block.UnitX);
  const double slower = std::min(block.Nominal, m_previousNominal);
  block.MaxEntrySqr = std::min(slower * slower, junctionSqr);
  m_previousUnitZ = block.UnitZ;
  m_previousUnitX = block.UnitX;
  m_previousNominal = block.Nominal;

  if (m_count == int(m_ring.size())) RunOldest();
  block.Serial = m_serial++;
  AddCandidate(block.Serial, block.MaxEntrySqr + m_reach);
  m_reach += block.SpeedUpSqr;
  block.Reach = m_reach;
  At(m_count) = block;
  ++m_count;
}

void TPlannerModel::RunToRest() {
  while (m_count > 0) RunOldest();
  m_entrySqr = 0;
  m_reach = 0;
  m_candidateCount = 0;
}

void TPlannerModel::AddCandidate(std::int64_t serial, double value) {
  const int size = int(m_candidates.size());
  while (m_candidateCount > 0) {
    const int last = (m_candidateFirst + m_candidateCount - 1) % size;
    if (m_candidates[size_t(last)].Value < value) break;
    --m_candidateCount;
  }
  m_candidates[size_t((m_candidateFirst + m_candidateCount) % size)] = {serial, value};
  ++m_candidateCount;
}

// The oldest block runs with the plan the full planner gives it: no faster
// at its end than the blocks behind it allow (the reverse pass), and no
// faster than it can accelerate to within its length (the forward pass).
void TPlannerModel::RunOldest() {
  const TBlock& running = At(0);
  const int size = int(m_candidates.size());
  while (m_candidateCount > 0 && m_candidates[size_t(m_candidateFirst)].Serial <= running.Serial) {
    m_candidateFirst = (m_candidateFirst + 1) % size;
    --m_candidateCount;
  }
  double plannedExitSqr = At(m_count - 1).Reach - running.Reach;
  if (m_candidateCount > 0)
    plannedExitSqr =
        std::min(plannedExitSqr, m_candidates[size_t(m_candidateFirst)].Value - running.Reach);
  const double exitSqr = std::min(plannedExitSqr, m_entrySqr + running.SpeedUpSqr);
  m_now += BlockSeconds(running.Length, running.Acceleration, running.Nominal, m_entrySqr, exitSqr);
  m_entrySqr = exitSqr;
  const qsizetype tag = running.Tag;
  if (++m_first == int(m_ring.size())) m_first = 0;
  --m_count;
  if (m_count == 0) m_entrySqr = 0;
  if (OnBlockDone) OnBlockDone(tag, m_now);
}

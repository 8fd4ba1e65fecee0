#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

#include "plannersettings.h"

// The controller's planner and its motion, in model time, as a streaming
// sender keeps it fed: a new block enters the moment the oldest one is done,
// so the running block's end speed is planned over the blocks that fill the
// planner behind it, and the last of them always ends at rest. Targets are
// rounded to whole motor steps as the firmware rounds them; a move that
// makes no step is dropped.
class TPlannerModel {
 public:
  explicit TPlannerModel(const TPlannerSettings& settings);

  // A block has run to its end at `seconds` of model time; `tag` as given.
  std::function<void(qsizetype tag, double seconds)> OnBlockDone;

  // A straight move to (z, x) in machine millimetres at `feed` mm/min, or at
  // the rapid rate; runs the oldest block first when the planner is full.
  void AddMove(double z, double x, double feed, bool rapid, qsizetype tag);
  // Runs every planned block: the motion ends at rest (a line that waits
  // for the planner to empty).
  void RunToRest();
  // Time passes with the machine at rest (a dwell).
  void Wait(double seconds) { m_now += seconds; }
  // Model time: the end of the last block run.
  double Now() const { return m_now; }
  // The machine stands at (z, x) and the planner is empty.
  void SetPosition(double z, double x);

 private:
  struct TBlock {
    double UnitZ = 0, UnitX = 0;
    double Length = 0;
    double Acceleration = 0;
    double SpeedUpSqr = 0;  // v² gained (or lost) over the whole block: 2·a·length
    double Nominal = 0;     // mm/s
    double MaxEntrySqr = 0;
    std::int64_t Serial = 0;  // blocks added before it
    double Reach = 0;         // SpeedUpSqr summed up to this block since the planner was empty
    qsizetype Tag = 0;
  };

  double JunctionSpeedSqr(double unitZ, double unitX) const;
  void AddCandidate(std::int64_t serial, double value);
  void RunOldest();
  TBlock& At(int index) {
    const int slot = m_first + index;
    return m_ring[size_t(slot < int(m_ring.size()) ? slot : slot - int(m_ring.size()))];
  }

  TPlannerSettings m_settings;
  std::vector<TBlock> m_ring;
  // The reverse pass as a sliding minimum: the running block i may leave at
  // most min over the blocks k behind it of MaxEntrySqr(k) plus the Reach
  // between, and no faster than it can stop by the newest's end. The
  // candidates are (serial, MaxEntrySqr + Reach before it), values rising.
  struct TCandidate {
    std::int64_t Serial;
    double Value;
  };
  std::vector<TCandidate> m_candidates;
  int m_candidateFirst = 0, m_candidateCount = 0;
  std::int64_t m_serial = 0;
  double m_reach = 0;
  double m_mmPerStepZ = 0, m_mmPerStepX = 0;
  int m_first = 0, m_count = 0;
  std::int64_t m_stepZ = 0, m_stepX = 0;  // the planner's position in steps
  double m_previousUnitZ = 0, m_previousUnitX = 0, m_previousNominal = 0;
  double m_entrySqr = 0;  // speed at the start of the oldest block, squared
  double m_now = 0;
};

// Seconds to run `length` mm at acceleration `acceleration`, entering at
// the speed whose square is `entrySqr`, leaving at that of `exitSqr`, never
// faster than `nominal` (mm/s): accelerate, cruise, decelerate.
double BlockSeconds(double length, double acceleration, double nominal, double entrySqr,
                    double exitSqr);

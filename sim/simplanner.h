#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

#include "simtypes.h"

class TSimSettings;

// What a planner block is for; it decides which override scales its speed.
enum class TBlockKind {
  Feed,    // G1, G2, G3: F, scaled by the feed override
  Rapid,   // G0, G28, G30: the axes' rate ($110..$112), scaled by the rapid override
  Jog,     // $J=: F, no override
  Probe,   // G38.x: F, no override
  Homing,  // the homing cycle: starts and ends at rest, apart from the look-ahead
};

// One straight move in the planner. Speeds in mm/s, accelerations in mm/s².
struct TPlannerBlock {
  TSteps Start{};  // where the block starts, in steps
  TSteps Target{};
  std::int64_t StepEvents = 0;  // steps of the axis that makes the most
  TVec3 Unit{};                 // direction
  double Length = 0;            // mm, the whole block
  double Millimeters = 0;       // mm still to run: the whole block until it runs
  double Acceleration = 0;      // along the direction, no axis beyond its $120..$122
  double RapidRate = 0;         // along the direction, no axis beyond its $110..$112
  double ProgrammedRate = 0;    // F, or the rapid rate
  double EntrySpeedSqr = 0;     // planned speed at the start, squared
  double MaxEntrySpeedSqr = 0;  // junction speed capped by both blocks' nominal speeds
  double MaxJunctionSpeedSqr = 0;
  TBlockKind Kind = TBlockKind::Feed;
};

// The firmware's planner: a ring of blocks with one slot kept free (16
// slots, 15 usable on the stock build). Each new block gets its junction
// speed from the junction deviation ($11) and the look-ahead is planned
// again over the blocks not yet fixed: a reverse pass from the last block,
// which always ends at rest, then a forward pass from the running one.
//
// The block that runs is the oldest (Current()); its entry speed is the
// speed the machine has when the plan is made again, which the stepper
// supplies through OnRunningBlockReplanned.
class TSimPlanner {
 public:
  TSimPlanner(const TSimSettings& settings, int usableBlocks);

  // The running block is planned again: the stepper sets its entry speed
  // to the present speed and works its profile out anew.
  std::function<void()> OnRunningBlockReplanned;

  int Capacity() const { return int(m_blocks.size()) - 1; }
  qint64 BlocksAdded() const { return m_added; }  // since the planner was made
  int Count() const;
  bool Empty() const { return m_head == m_tail; }
  bool Full() const { return Next(m_head) == m_tail; }

  // Plans a move from the planner's position to `target`; rate in mm/min
  // (ignored for rapids). False when the move makes no step: it is dropped.
  bool Add(const TSteps& target, double rateMmPerMin, TBlockKind kind);
  TPlannerBlock* Current() { return Empty() ? nullptr : &m_blocks[size_t(m_tail)]; }
  const TPlannerBlock* Current() const { return Empty() ? nullptr : &m_blocks[size_t(m_tail)]; }
  // The planned speed at the end of the running block, squared (0 when last).
  double CurrentExitSpeedSqr() const;
  // The running block is done.
  void Discard();
  // Speed the block aims at, with the overrides (mm/s).
  double NominalSpeed(const TPlannerBlock& block) const;

  // Empties the planner; new blocks start from `position`.
  void Reset(const TSteps& position);
  const TSteps& Position() const { return m_position; }

  // Feed and rapid override in percent: every block's nominal speed follows.
  void SetOverrides(int feedPercent, int rapidPercent);
  // Plans again from the running block's present speed (after a stop, or
  // when the overrides change).
  void ReinitializeCycle();

 private:
  int Next(int index) const { return (index + 1) % int(m_blocks.size()); }
  int Previous(int index) const {
    return (index + int(m_blocks.size()) - 1) % int(m_blocks.size());
  }
  void SetEntryLimits(TPlannerBlock& block, double nominal, double previousNominal) const;
  double JunctionSpeedSqr(const TVec3& unit) const;
  void Recalculate();
  void RunningBlockReplanned();

  const TSimSettings& m_settings;
  std::vector<TPlannerBlock> m_blocks;
  int m_tail = 0;     // the running block
  int m_head = 0;     // the next free slot
  int m_planned = 0;  // blocks up to here cannot be planned any better
  TSteps m_position{};
  TVec3 m_previousUnit{};
  double m_previousNominal = 0;
  int m_feedOverride = 100;
  int m_rapidOverride = 100;
  qint64 m_added = 0;
};

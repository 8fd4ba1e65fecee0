#pragma once

#include <functional>

#include "simplanner.h"
#include "simstepper.h"
#include "simtypes.h"

class TSimSettings;

// The planner and the motion it plans: blocks go in in millimetres and are
// run in simulated time once started; the machine position is whole motor
// steps ($100..$102).
class TSimMotion {
 public:
  TSimMotion(const TSimSettings& settings, int plannerBlocks);

  // A feed hold came to rest; the rest of the planned motion waits, planned
  // again from rest.
  std::function<void()> OnHoldStopped;
  // The planned motion is all done.
  std::function<void()> OnDone;

  // Plans a straight move to `target` (machine mm); rate in mm/min. False
  // when it makes no step.
  bool Plan(const TVec3& target, double rateMmPerMin, TBlockKind kind);
  bool Full() const { return m_planner.Full(); }
  bool Empty() const { return m_planner.Empty(); }
  int Blocks() const { return m_planner.Count(); }
  int Capacity() const { return m_planner.Capacity(); }
  qint64 BlocksPlanned() const { return m_planner.BlocksAdded(); }
  // Stops dead and forgets the planned motion; new blocks start where the
  // motors stand.
  void Flush();
  // Feed and rapid override: the planned blocks, the running one included,
  // take their new speeds.
  void SetOverrides(int feedPercent, int rapidPercent);

  void Start() { m_running = !m_planner.Empty(); }
  bool Running() const { return m_running; }
  // Decelerates to rest at the acceleration limit (at once when at rest).
  void Hold();
  bool Holding() const { return m_stepper.Holding(); }
  double Speed() const { return m_running ? m_stepper.Speed() * 60.0 : 0; }  // mm/min

  // Seconds until the running motion next ends a block or comes to rest; -1
  // when nothing runs.
  double TimeToEvent();
  void Advance(double seconds);

  TVec3 Position() const { return ToMm(m_stepper.Position()); }
  // The position at the nearest whole steps (homing: where the switches are).
  void SetPosition(const TVec3& mm);
  // The nearest whole steps, as the planner rounds a target.
  TSteps ToSteps(const TVec3& mm) const;
  TVec3 ToMm(const TSteps& steps) const;

 private:
  void HoldStopped();

  const TSimSettings& m_settings;
  TSimPlanner m_planner;
  TSimStepper m_stepper;
  bool m_running = false;
};

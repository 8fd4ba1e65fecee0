#pragma once

#include "simplanner.h"
#include "simtypes.h"

// The firmware's stepping: runs the planner's running block along its speed
// profile in simulated time (accelerate, cruise, decelerate at the block's
// acceleration, ending at the next block's planned entry speed) and counts
// the motor steps as Bresenham's line does. A feed hold decelerates from the
// present speed at the acceleration limit, across blocks if need be, and
// leaves the rest of the block for the resume.
//
// The profile is worked out as the firmware's segment preparation does, but
// run exactly rather than in 10 ms segments: times and positions are those of
// the ideal profile.
class TSimStepper {
 public:
  explicit TSimStepper(TSimPlanner& planner);

  enum class TEvent {
    None,       // the time ran out
    BlockDone,  // the running block is done and left the planner
    Stopped,    // a hold came to rest within a block
  };
  // Runs for up to `seconds`; returns at the first event with the time not
  // yet used left in `seconds`.
  TEvent Run(double& seconds);
  // Seconds until the next event when running, or -1 with nothing to run.
  double TimeToEvent();

  // Feed hold: decelerate to rest from the present speed.
  void StartHold();
  // The hold is over (at rest); the planner plans again from rest.
  void EndHold() { m_hold = false; }
  bool Holding() const { return m_hold; }

  double Speed() const { return m_speed; }  // mm/s
  const TSteps& Position() const { return m_position; }
  void SetPosition(const TSteps& position) { m_position = position; }
  // Stops dead: nothing loaded, no speed, no hold.
  void Reset();

 private:
  enum class TRamp { Accelerate, Cruise, Decelerate, DecelerateToNominal };
  // Distances are what is left of the block when a phase ends.
  struct TProfile {
    TRamp Ramp = TRamp::Accelerate;
    double AccelerateUntil = 0;  // end of the acceleration (or of the slowing to nominal)
    double DecelerateAfter = 0;  // start of the deceleration
    double MaximumSpeed = 0;
    double ExitSpeed = 0;
    double Complete = 0;  // the motion ends here: 0, or the rest a hold leaves
  };

  void Load(TPlannerBlock& block);
  TProfile Prepare(const TPlannerBlock& block, bool* decelOverride) const;
  double PhaseTime(const TPlannerBlock& block) const;
  bool AdvancePhase(TPlannerBlock& block, double& seconds);
  void FollowBlock(const TPlannerBlock& block);
  void RunningBlockReplanned();

  TSimPlanner& m_planner;
  TSteps m_position{};
  double m_speed = 0;
  bool m_loaded = false;         // the running block's profile is worked out
  bool m_recalculate = false;    // ... and must be worked out again from the present speed
  bool m_decelOverride = false;  // the next block starts at the speed this one leaves
  bool m_hold = false;
  TProfile m_profile;
};

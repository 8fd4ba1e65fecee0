#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "simcodes.h"

class TGcodeReader;
class TSimAccessories;
class TSimMotion;
class TSimOutput;

// The firmware's real-time side: the machine state and its hold, door and
// jog-cancel sub-states, the real-time commands (each byte only raises a
// flag; the next pass of the main loop acts on them, in the firmware's
// order), the overrides and the inputs.
class TSimRealtime {
 public:
  TSimRealtime(TSimMotion& motion, TSimAccessories& accessories, TGcodeReader& reader,
               TSimOutput& output, bool mistBuilt);

  // A status report was asked for ("?"); it is made in this pass.
  std::function<void()> OnStatusRequest;
  // A program pause (M0) is over: its line is answered.
  std::function<void()> OnPauseEnded;
  // A soft-limit stop came to rest: ALARM:2 follows.
  std::function<void()> OnSoftLimitStopped;
  // The door opened during homing: the cycle is aborted with ALARM:7.
  std::function<void()> OnHomingDoor;
  // An override changed: the next report shows it.
  std::function<void()> OnOverridesChanged;

  // A real-time byte ('?', '~', '!', 0x84, 0x85, 0x90..0xA1) or an input
  // that acts like one; it acts at the next Execute().
  void Request(unsigned char byte);
  bool Pending() const { return m_flags != 0; }
  // The flags raised since the last pass, in the firmware's order. `now` is
  // the simulated time (s). False when they are held back (homing).
  bool Execute(double now);

  TMachineState State() const { return m_state; }
  void SetState(TMachineState state) {
    m_state = state;
    // An alarm ends a door's restore: nothing resumes by itself after it.
    if (state == TMachineState::Alarm) m_restoring = m_coolantRestorePending = false;
  }
  QByteArray StateText() const;
  bool Busy() const;       // moving, holding or in the door: reports come with WCO less often
  bool Suspended() const;  // the main loop reads no line
  bool DoorAjar() const { return m_pins.contains(QLatin1Char('D')); }
  const QString& Pins() const { return m_pins; }
  void SetPins(const QString& letters) { m_pins = letters; }

  // After a hard or soft limit alarm nothing is heard but a reset.
  bool Critical() const { return m_critical; }
  void SetCritical() { m_critical = true; }

  // Homing holds back every real-time command but the door until it ends;
  // then those that came meanwhile act, still in Home.
  void StartHoming();
  void EndHoming(double now);
  // M0: held until "~".
  void PauseProgram();
  // A soft limit met while running: the machine stops as in a feed hold first.
  void StopForSoftLimit();
  // The planned motion is done.
  void MotionDone();
  // The motion came to rest in a hold, the door, a jog cancel or a soft-limit stop.
  void HoldStopped();

  // The door's restore (spindle, then coolant, then motion) in simulated time.
  double NextEvent() const;  // s, or -1
  double AdvanceRestore(double now, double seconds);

  // M2, M30: feed, rapid and spindle overrides back to 100 %.
  void ResetOverrides();
  int FeedOverride() const { return m_feedOverride; }
  int RapidOverride() const { return m_rapidOverride; }
  int SpindleOverride() const { return m_spindleOverride; }

  // After a reset: nothing pending, overrides at 100 %; Alarm stays Alarm
  // (and asks for an unlock), anything else is Idle (or the door, if open).
  void Restart();

 private:
  void FeedHold();
  void Door();
  void DoorStopped();
  void CycleStart(double now);
  void StartDoorRestore(double now);
  void Resume();
  void RestoreSpindle();
  void StartHold();
  void ApplyOverrides(unsigned flags);
  void ToggleSpindleStop();
  void ToggleCoolant(unsigned flags);

  TSimMotion& m_motion;
  TSimAccessories& m_accessories;
  TGcodeReader& m_reader;
  TSimOutput& m_output;
  bool m_mistBuilt;

  unsigned m_flags = 0;
  TMachineState m_state = TMachineState::Idle;
  bool m_holdComplete = false;     // Hold:0, or the door's stop done
  bool m_jogCancel = false;        // the stop is a jog cancel: shows Jog, ends Idle
  bool m_doorAfterJog = false;     // the door opened during a jog: it follows the jog cancel
  bool m_softLimit = false;        // stopping for a soft-limit alarm
  bool m_critical = false;         // after a limit alarm: deaf and dumb until a reset
  bool m_pausedByProgram = false;  // the hold is an M0
  bool m_homing = false;
  bool m_restoring = false;   // Door:3
  double m_restoreUntil = 0;  // simulated s
  bool m_coolantRestorePending = false;
  double m_coolantRestoreAt = 0;  // simulated s
  int m_feedOverride = 100;
  int m_rapidOverride = 100;
  int m_spindleOverride = 100;
  bool m_spindleStopped = false;  // the spindle stop override, in a hold
  QString m_pins;
};

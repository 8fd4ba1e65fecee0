#pragma once

// Inside of TGrblSim: the firmware's main loop and the parts it ties
// together. grblsim.cpp has the clock and the outside calls, simmainloop.cpp
// the lines, simcommands.cpp the "$" commands, simcycles.cpp resets, alarms,
// homing, probing and the inputs.

#include <QElapsedTimer>
#include <QTimer>
#include <array>

#include "gcodereader.h"
#include "grblsim.h"
#include "simaccessories.h"
#include "simcodes.h"
#include "simmotion.h"
#include "simoutput.h"
#include "simrealtime.h"
#include "simreceiver.h"
#include "simreports.h"
#include "simsettings.h"
#include "simtypes.h"

class TGrblSim::TImpl {
 public:
  TImpl(TGrblSim* owner, const TSimBuild& build);

  // --- grblsim.cpp: the clock
  void Feed(const char* data, qsizetype size);
  void Step();    // advance time and do everything that is due
  void Finish();  // after any outside call: output, timer
  void Flush();
  void Log(const QString& text);
  double NowReal() const { return m_lastReal; }  // real ms the simulation has reached
  void AdvanceManual(double ms);

  // --- simmainloop.cpp: lines and the passes of the main loop
  void MainLoopPass();  // lines, automatic cycle start, real-time commands
  void Answer(TStatus status, bool withFaults = true);

  // --- simcommands.cpp
  void SystemCommand();
  void ReportStatus();

  // --- simcycles.cpp
  void SoftReset();
  void Abort(TAlarm alarm);
  void Reinitialize();  // after any reset
  void RaiseAlarm(TAlarm alarm);
  void SetPins(const QString& letters);
  TStatus StoreSetting(int number, double value);  // with what follows from it

  // What the main loop is busy with; lines are taken only in None.
  enum class TWait {
    None,
    Work,        // the line's own processing time (real time)
    SyncBefore,  // the motion must end before the line acts
    Dwell,
    Planner,    // its moves wait for room in the planner
    SyncAfter,  // M0, M2, M30: the motion must end first
    Pause,      // M0: held until "~"
    Homing,
    Probe,
    SoftLimit,  // the machine stops before the soft-limit alarm
  };

  TGrblSim* m_owner;
  TSimBuild m_build;
  TSimFaults m_faults;
  TSimSettings m_settings;
  TSimOutput m_output;
  TSimReceiver m_receiver;
  TGcodeReader m_reader;
  TSimMotion m_motion;
  TSimAccessories m_accessories;
  TSimRealtime m_realtime;
  TSimReports m_reports;
  QByteArray m_buildInfo;
  std::array<QByteArray, 2> m_startupLines;

  // grblsim.cpp
  double ClockReal() const;  // the clock: real ms
  void AdvanceTo(double simUntil, double realStart, double simStart);
  double NextEvent();     // simulated seconds, or -1
  double NextDeadline();  // real ms, or -1
  void Schedule();

  // simmainloop.cpp
  void Pump();  // take and run lines as far as possible
  bool Synced() const;
  void StartLine();
  void RunGcode();
  void ApplyPlan();
  bool PushMoves();
  void AfterMoves();
  void EndProgram();
  void LineDone();  // the line's work is over at the present time

  // simcommands.cpp
  void ListStartupLines();
  void StoreStartupLine();
  void ReportBuild();
  void RestoreDefaults(char what);
  void StoreSettingLine();

  // simcycles.cpp
  void MotionDone();
  void SoftLimit();
  void StartHoming();
  void NextHomingPhase();
  bool ProbeTouching() const;  // the probe input reads "contact" for the running cycle
  void EndProbe(bool contact);

  // the clock
  bool m_manualClock = false;
  double m_manualNow = 0;
  QElapsedTimer m_elapsed;
  QTimer m_timer;
  double m_timeFactor = 1;
  double m_lineWorkMs = 0;
  double m_lastReal = 0;  // real ms up to which time has been simulated
  double m_simNow = 0;    // simulated seconds
  bool m_inStep = false;

  // the line being carried out
  TSimLine m_line;
  TGcPlan m_plan;
  bool m_lineActive = false;
  TWait m_wait = TWait::None;
  double m_workUntil = 0;   // real ms
  double m_freeAt = 0;      // real ms at which the previous line was done
  double m_dwellUntil = 0;  // simulated seconds
  size_t m_nextMove = 0;
  qint64 m_answers = 0;
  qint64 m_bytesFed = 0;  // bytes in from the serial line, real-time bytes included
  bool m_pendingDrop = false;
  bool m_portDropped = false;  // the drop fault fired: nothing more is taken

  // cycles
  int m_homingPhase = 0;
  TProbeResult m_probe;
};

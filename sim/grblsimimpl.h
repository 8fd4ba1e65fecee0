#pragma once

// Inside of TGrblSim; shared by grblsim.cpp, simmotion.cpp and simcommands.cpp.

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <deque>

#include "gcodeinterp.h"
#include "grblsim.h"
#include "simsettings.h"

class TGrblSim::TImpl {
 public:
  static constexpr int kRxSize = 128;
  static constexpr int kPlannerSize = 15;
  static constexpr int kLineSize = 80;  // 79 significant characters

  enum class State { Idle, Alarm, Check, Homing, Run, Hold, Jog, Door, Sleep };
  // What the main loop is busy with; lines are taken only in None.
  enum class Wait { None, Work, SyncBefore, Dwell, Planner, SyncAfter, Pause, Homing, Probe };
  enum Rt : unsigned {
    rtStatus = 1u << 0,
    rtCycleStart = 1u << 1,
    rtHold = 1u << 2,
    rtDoor = 1u << 3,
    rtJogCancel = 1u << 4,
    rtFeedReset = 1u << 5,
    rtFeedPlus10 = 1u << 6,
    rtFeedMinus10 = 1u << 7,
    rtFeedPlus1 = 1u << 8,
    rtFeedMinus1 = 1u << 9,
    rtRapid100 = 1u << 10,
    rtRapid50 = 1u << 11,
    rtRapid25 = 1u << 12,
    rtSpindleReset = 1u << 13,
    rtSpindlePlus10 = 1u << 14,
    rtSpindleMinus10 = 1u << 15,
    rtSpindlePlus1 = 1u << 16,
    rtSpindleMinus1 = 1u << 17,
    rtSpindleStop = 1u << 18,
    rtFloodToggle = 1u << 19,
    rtMistToggle = 1u << 20,
  };
  enum class BlockKind { Feed, Rapid, Jog, Homing, Probe };

  struct TBlock {
    TVec3 Start;
    TVec3 Target;
    double Length;     // mm
    double Done;       // mm
    double Rate;       // mm/min: programmed feed, or the homing rate
    double AxisLimit;  // mm/min: fastest the axes allow along this direction
    double Accel;      // mm/s² along this direction
    BlockKind Kind;
  };

  TImpl(TGrblSim* owner, const TSimBuild& build);

  // --- grblsim.cpp: input, main loop, answers, clock
  void Feed(const char* data, qsizetype size);
  void Step();    // advance time and do everything that is due
  void Finish();  // after any outside call: cycle start, flush, timer
  void Pump();    // the main loop: take and run lines as far as possible
  void TakeLine();
  void StartLine();
  void RunGcode(bool jog);
  void ApplyPlan();
  bool PushMoves();
  void AfterMoves();
  void Answer(int status, bool withFaults = true);
  void Emit(const char* text);
  void Message(const char* text);
  void Log(const QString& text);
  void Flush();
  void Schedule();
  double NowReal() const;
  double NextDeadline() const;
  void AdvanceManual(double ms);
  void ResetReceiveBuffer();

  // --- simmotion.cpp: planner, motion, realtime, states, alarms
  void AdvanceMotion(double seconds);
  void FollowHead();
  TVec3 StepPos() const;  // the position in whole steps, as the firmware counts it
  bool PlannerFull() const { return m_blockCount >= kPlannerSize; }
  bool PushBlock(const TVec3& target, double rate, BlockKind kind);
  void PopBlock();
  void FlushPlanner();
  TBlock& Head() { return m_blocks[size_t(m_blockHead)]; }
  const TBlock& Head() const { return m_blocks[size_t(m_blockHead)]; }
  double BlockSpeed(const TBlock& block) const;  // mm/min
  bool Moving() const;
  bool Synced() const;
  void AutoCycleStart();
  void CycleStop();
  void StartDecel();
  void DecelDone();
  void ExecuteRealtime();
  void CycleStartRequest();
  void FeedHoldRequest();
  void DoorRequest();
  void ApplyOverrides(unsigned flags);
  void SetSpindle(int direction, double speed);
  void UpdateSpindleRpm();
  void SetCoolant(bool flood, bool mist);
  void SoftReset();
  void Reinitialize();
  void RaiseAlarm(int code);
  void StartHoming();
  void NextHomingPhase();
  void SetPins(const QString& letters);
  bool ProbeTouching() const;  // the probe input reads "contact" for the running cycle
  void EndProbe(bool contact);
  bool DoorAjar() const { return m_pins.contains('D'); }

  // --- simcommands.cpp: "$" commands and reports
  void SystemCommand();
  void ReportStatus();
  void ReportGcodeModes();
  void ReportParameters();
  void AppendAxes(const TVec3& values);
  void AppendNumber(double value, int decimals);
  QString StateText() const;
  TVec3 WorkOffset() const;

  TGrblSim* m_owner;
  TSimBuild m_build;
  TSimSettings m_settings;
  TGcOptions m_gcOptions;
  TGcParams m_params;
  TGcState m_gc;
  TGcPlan m_plan;
  TSimFaults m_faults;
  QByteArray m_buildInfo;
  std::array<QByteArray, 2> m_startupLines;

  // clock
  bool m_manualClock = false;
  double m_manualNow = 0;
  QElapsedTimer m_elapsed;
  QTimer m_timer;
  double m_timeFactor = 1;
  double m_lineWorkMs = 0;
  double m_lastReal = 0;  // real ms up to which time has been simulated
  double m_simNow = 0;    // simulated seconds
  bool m_inStep = false;

  // receive buffer
  std::array<char, kRxSize> m_ring{};
  int m_ringHead = 0;  // oldest byte
  int m_ringCount = 0;
  std::deque<double> m_lineArrivals;  // real ms at which each complete line's end arrived
  qint64 m_overflow = 0;
  int m_inFlight = 0;
  int m_maxInFlight = 0;
  bool m_inFlightWarned = false;
  QStringList m_lines;
  bool m_recordLines = true;
  qint64 m_lineCount = 0;
  qint64 m_answers = 0;
  qint64 m_bytesFed = 0;

  // the line being worked on
  char m_line[kLineSize + 1] = {};
  int m_lineLength = 0;
  bool m_lineOverflow = false;
  int m_lineRawLength = 0;
  bool m_lineActive = false;
  Wait m_wait = Wait::None;
  double m_workUntil = 0;
  double m_freeAt = 0;      // real ms at which the previous line was done
  double m_dwellUntil = 0;  // simulated seconds
  size_t m_nextMove = 0;
  bool m_pendingDrop = false;
  bool m_portDropped = false;  // the drop fault fired: nothing more is taken

  // realtime and machine state
  unsigned m_rt = 0;
  State m_state = State::Idle;
  bool m_holdComplete = false;  // Hold:0, or the door's retract done
  bool m_jogCancel = false;     // the stop is a jog cancel: shows Jog, ends Idle
  bool m_decel = false;
  double m_speed = 0;  // mm/min, actual
  bool m_critical = false;
  bool m_doorRestoring = false;
  double m_restoreUntil = 0;  // simulated seconds
  bool m_pausedByM0 = false;
  TVec3 m_pos{};         // machine position, mm
  TVec3 m_plannerPos{};  // end of the last planned block
  std::array<TBlock, kPlannerSize> m_blocks{};
  int m_blockHead = 0;
  int m_blockCount = 0;
  int m_homingPhase = 0;
  TVec3 m_probePos{};
  bool m_probeOk = false;
  int m_feedOvr = 100;
  int m_rapidOvr = 100;
  int m_spindleOvr = 100;
  int m_spindleStop = 0;  // 0 none, 1 spindle stopped by override in hold
  int m_spindleDir = 0;   // 0 off, 3 CW, 4 CCW (actual)
  double m_spindleRpm = 0;
  bool m_flood = false;
  bool m_mist = false;
  bool m_restoreSpindle = false;  // door stopped spindle/coolant, to restore
  int m_wcoCounter = 0;
  int m_ovrCounter = 0;
  QString m_pins;
  QByteArray m_out;
};

#pragma once

#include <array>
#include <vector>

#include "simcodes.h"
#include "simtypes.h"

class TSimSettings;

enum class TMotionMode {
  Rapid,               // G0
  Linear,              // G1
  ArcCw,               // G2
  ArcCcw,              // G3
  ProbeToward,         // G38.2: alarm without contact
  ProbeTowardNoError,  // G38.3
  ProbeAway,           // G38.4: alarm without contact
  ProbeAwayNoError,    // G38.5
  None,                // G80
};
enum class TPlane { XY, ZX, YZ };                        // G17 G18 G19
enum class TSpindleMode { Cw, Ccw, Off };                // M3 M4 M5
enum class TProgramFlow { Running, Paused, Completed };  // -, M0, M2/M30

inline bool IsProbe(TMotionMode mode) {
  return mode >= TMotionMode::ProbeToward && mode <= TMotionMode::ProbeAwayNoError;
}
// Probing away from the work: contact is the probe input released.
inline bool ProbesAway(TMotionMode mode) {
  return mode == TMotionMode::ProbeAway || mode == TMotionMode::ProbeAwayNoError;
}
// G38.2 and G38.4 raise an alarm when they find no contact.
inline bool ProbeFailureIsAlarm(TMotionMode mode) {
  return mode == TMotionMode::ProbeToward || mode == TMotionMode::ProbeAway;
}

// The modal state of the firmware's G-code parser, reset by every reset.
struct TGcState {
  TMotionMode Motion = TMotionMode::Rapid;
  TPlane Plane = TPlane::XY;
  bool Inches = false;
  bool Incremental = false;
  bool InverseTime = false;
  int Coord = 0;  // 0..5 for G54..G59
  TSpindleMode Spindle = TSpindleMode::Off;
  bool Flood = false;
  bool Mist = false;
  double Feed = 0;  // mm/min
  double SpindleSpeed = 0;
  int Tool = 0;
  double ToolLengthOffset = 0;
  TVec3 Position{};     // machine coordinates of the last planned target
  TVec3 CoordSystem{};  // the selected G54..G59 offsets
  TVec3 G92Offset{};
};

// What the firmware keeps in EEPROM: the work coordinate systems and the two
// stored positions; survives resets.
struct TGcParams {
  std::array<TVec3, 6> Coord{};
  TVec3 G28{};
  TVec3 G30{};
};

struct TGcMove {
  TVec3 Target;  // machine coordinates, mm
  double Rate;   // mm/min; for rapids the axis limit is applied by the planner
  bool Rapid;
};

// One read and checked line: the state it leads to and what it makes the
// machine do, in the firmware's order of execution.
struct TGcPlan {
  TGcState Next;
  TGcParams NextParams;
  bool ParamsChanged = false;
  bool SpindleChanged = false;
  bool CoolantChanged = false;
  bool OffsetChanged = false;  // work offset or coordinate system: reported WCO changes
  double DwellSec = -1;
  std::vector<TGcMove> Moves;
  TProgramFlow ProgramFlow = TProgramFlow::Running;
  bool Jog = false;
  bool Probe = false;  // the move is a probing move (Next.Motion says which)
  // The firmware waits for the planner to empty before it carries the line out.
  bool NeedsSync() const {
    return SpindleChanged || CoolantChanged || OffsetChanged || ParamsChanged || DwellSec >= 0 ||
           Probe;
  }
};

struct TGcOptions {
  bool Mist = false;      // M7 taken (builds with mist)
  bool AcceptM6 = false;  // M6 taken and ignored (forks); stock answers error:20
};

// The firmware's G-code parser: reads a cleaned line (upper case, no spaces
// or comments) in the firmware's order of checks and plans it, without
// changing its state; Apply() then makes the plan the parser's state. Owns
// the modal state and the stored parameters.
class TGcodeReader {
 public:
  TGcodeReader(const TSimSettings& settings, const TGcOptions& options);

  // Reads a line (jog lines start with "$J="): Ok with the plan, or the
  // error the firmware answers.
  TStatus Read(const char* line, int length, TGcPlan& plan) const;
  void Apply(const TGcPlan& plan);

  const TGcState& State() const { return m_state; }
  TGcState& State() { return m_state; }
  const TGcParams& Params() const { return m_params; }
  // After a reset: modes as at power-up, the parser standing at `position`.
  void Reset(const TVec3& position);
  void ClearParams() { m_params = TGcParams{}; }  // $RST=#
  // M2, M30: motion G1, plane, distance, feed mode and coordinate system
  // back to their defaults, spindle and coolant off.
  void EndProgram();
  // The work offset in force: G54..G59 + G92 + tool length (WCO).
  TVec3 WorkOffset() const;

 private:
  const TSimSettings& m_settings;
  TGcOptions m_options;
  TGcState m_state;
  TGcParams m_params;
};

// Reads a number as the firmware does (sign, digits, one point); advances pos.
bool ReadGrblFloat(const char* line, int length, int& pos, double& value);

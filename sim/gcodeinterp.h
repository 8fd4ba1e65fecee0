#pragma once

#include <array>
#include <vector>

class TSimSettings;

using TVec3 = std::array<double, 3>;

// The modal state of the firmware's G-code parser, reset by every reset.
struct TGcState {
  int Motion = 0;  // 0, 1, 2, 3, 80, or 382..385 for G38.2..G38.5
  int Plane = 0;   // 0 G17, 1 G18, 2 G19
  bool Inches = false;
  bool Incremental = false;
  bool InverseTime = false;
  int Coord = 0;    // 0..5 for G54..G59
  int Spindle = 5;  // 3 CW, 4 CCW, 5 off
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

// One parsed and validated line: the state it leads to and what it makes the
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
  int ProgramFlow = 0;  // 0 none, 1 pause (M0), 2 end (M2, M30)
  bool Jog = false;
  int Probe = 0;  // 382..385: the move is a probing move
  bool NeedsSync() const {
    return SpindleChanged || CoolantChanged || OffsetChanged || ParamsChanged || DwellSec >= 0 ||
           Probe;
  }
};

struct TGcOptions {
  bool Mist = false;      // M7 taken (builds with mist)
  bool AcceptM6 = false;  // M6 taken and ignored (forks); stock answers error:20
};

// Parses one cleaned line (upper case, no spaces or comments) as the firmware
// does and returns its status code: 0 for a line that can run, else the
// error number the firmware answers. Jog lines start with "$J=".
int ParseGcodeLine(const char* line, int length, const TGcState& state, const TGcParams& params,
                   const TSimSettings& settings, const TGcOptions& options, TGcPlan& plan);

// Reads a number as the firmware does (sign, digits, one point); advances pos.
bool ReadGrblFloat(const char* line, int length, int& pos, double& value);

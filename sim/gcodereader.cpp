/*
 * Parses and checks one cleaned G-code line as the firmware does, through a TLineReader whose
 * steps share the line's words and derived values as members. TGcodeReader owns the modal state
 * and stored parameters. Its Read builds a fresh TLineReader for each line, which only reads them
 * and fills a TGcPlan; Apply then commits the plan's next state, and its parameters only when
 * ParamsChanged is set. TLineReader::Read reads all words first, then runs the checks from a table
 * whose order matters, then writes the plan's state and moves. Each check can read values set by
 * earlier steps and can clear words as it uses them. Reset and EndProgram change the owned state
 * outside any line.
 */
#include "gcodereader.h"

#include <cmath>

#include "simsettings.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kMaxLineNumber = 10000000;
constexpr int kMaxTool = 255;
// A G10 P above this is refused with UnsupportedCoordSys.
constexpr int kCoordSystems = 6;
constexpr int kArcCorrection = 12;             // arc segments between exact corrections
constexpr double kArcAngularEpsilon = 5e-7;    // an arc ending this near its start is a full circle
constexpr double kArcRadiusTolerance = 0.005;  // mm the end may miss the radius without a check
constexpr double kArcRadiusMaxError = 0.5;     // mm, and relative to the radius:
constexpr double kArcRadiusRelativeError = 0.001;

// Modal groups, as bits of the set of command words read.
enum TModalGroup : unsigned {
  gNonModal = 1u << 0,
  gMotion = 1u << 1,
  gPlane = 1u << 2,
  gDistance = 1u << 3,
  gArcDistance = 1u << 4,
  gFeedMode = 1u << 5,
  gUnits = 1u << 6,
  gCutter = 1u << 7,
  gToolOffset = 1u << 8,
  gCoord = 1u << 9,
  gControl = 1u << 10,
  mFlow = 1u << 11,
  mSpindle = 1u << 12,
  mCoolant = 1u << 13,
  mToolChange = 1u << 14,
};

constexpr unsigned Bit(char letter) {
  return 1u << (letter - 'A');
}
constexpr unsigned kAxisBits = Bit('X') | Bit('Y') | Bit('Z');
constexpr unsigned AxisBit(int axis) {
  return 1u << axis;
}

enum class TNonModal {
  None,
  Dwell,             // G4
  SetCoordData,      // G10
  GoHome0,           // G28
  SetHome0,          // G28.1
  GoHome1,           // G30
  SetHome1,          // G30.1
  AbsoluteOverride,  // G53
  SetOffset,         // G92
  ResetOffset,       // G92.1
};

// Which command the line's axis words belong to.
enum class TAxisCommand { None, NonModal, MotionMode, ToolLengthOffset };
enum class TToolLength { Unchanged, Dynamic, Cancel };  // G43.1, G49

bool SameVector(const TVec3& a, const TVec3& b) {
  for (size_t i = 0; i < 3; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-9) return false;
  return true;
}

// Reads one line against the parser's state: its words first, then the
// checks in the firmware's order, then the plan.
class TLineReader {
 public:
  // Holds references only, so it must not outlive its arguments. TGcodeReader::Read uses it as a
  // temporary, which meets that need.
  TLineReader(const TGcState& state, const TGcParams& params, const TSimSettings& settings,
              const TGcOptions& options, TGcPlan& plan)
      : m_state(state), m_params(params), m_settings(settings), m_options(options), m_plan(plan) {}

  // Returns Ok with the plan filled in, or the first failing status.
  TStatus Read(const char* line, int length);

 private:
  // pos is where the words start: 3 for a jog, past "$J=", otherwise 0.
  TStatus ReadWords(const char* line, int length, int pos);
  TStatus ReadGWord(int number, int mantissa);
  TStatus ReadNonModalGWord(int number, int mantissa);
  TStatus ReadMWord(int number, int mantissa);
  TStatus ReadValueWord(char letter, double value);
  // A modal group may be named once per line.
  TStatus TakeGroup(unsigned group);
  // The line's axis words belong to one command at most.
  bool TakeAxes(TAxisCommand command);
  TStatus CommonChecks();
  TStatus CheckJogWords();
  TStatus SetFeedRate();
  TStatus CheckDwell();
  TStatus SetPlaneAxes();
  TStatus ConvertUnits();
  TStatus SetToolLengthOffset();
  TStatus NonModalActions();
  TStatus SetCoordData();
  TStatus SetOffset();
  TStatus SetTarget();
  TStatus CheckJogTravel();
  TStatus CheckMotion();
  TStatus CheckArcByRadius(double x, double y);
  TStatus CheckArcByOffsets(double x, double y);
  TStatus CheckUnusedWords();
  void PlanState();
  void PlanMoves();
  void AddLine(const TVec3& to, bool rapid, double rate);
  void AddArc();

  const TGcState& m_state;
  const TGcParams& m_params;
  const TSimSettings& m_settings;
  const TGcOptions& m_options;
  TGcPlan& m_plan;

  // The words.
  unsigned m_commandGroups = 0;
  // Letter bits of the value words read. Steps clear the bits of words they use, and whatever is
  // left at CheckUnusedWords is an error.
  unsigned m_valueWords = 0;
  // Bits 0..2 stand for X, Y and Z. SetToolLengthOffset clears them when G43.1 consumes Z.
  unsigned m_axisWords = 0;
  unsigned m_offsetWords = 0;  // I J K
  // Says which command owns the axis words; it decides whether the words make a move.
  TAxisCommand m_axisCommand = TAxisCommand::None;
  TNonModal m_nonModal = TNonModal::None;
  // These modal values are copied from the state in Read and overwritten by the line's words.
  TMotionMode m_motion{};
  TPlane m_plane{};
  bool m_inches = false, m_incremental = false, m_inverseTime = false;
  int m_coord = 0;
  TProgramFlow m_programFlow = TProgramFlow::Running;
  TSpindleMode m_spindle{};
  bool m_flood = false, m_mist = false;
  TToolLength m_toolLength = TToolLength::Unchanged;
  // The raw word values, in the line's units.
  double m_f = 0, m_s = 0, m_t = 0, m_p = 0, m_r = 0, m_l = 0, m_n = 0;
  bool m_hasTool = false;
  TVec3 m_xyz{}, m_ijk{};

  // What the checks make of them.
  double m_feed = 0;
  double m_spindleSpeed = 0;
  int m_axis0 = 0, m_axis1 = 1, m_axisLinear = 2;  // the plane's axes and the one across it
  double m_toolLengthOffset = 0;
  TVec3 m_coordSystem{};
  // The move's end in machine coordinates. It starts at the current position, so unnamed axes
  // stay.
  TVec3 m_target{};
  TVec3 m_g92{};
  // The stored G28/G30 position, with unnamed axes kept at the current position.
  TVec3 m_home{};
  bool m_offsetChanged = false;
  // The offset from the start to the arc centre, in millimetres, indexed by axis.
  TVec3 m_arcOffset{};
  double m_arcRadius = 0;
};

TStatus TLineReader::Read(const char* line, int length) {
  // Moving the vector out and back keeps its capacity across lines while the rest of the plan is
  // reset.
  std::vector<TGcMove> moves = std::move(m_plan.Moves);
  moves.clear();
  m_plan = TGcPlan{};
  m_plan.Moves = std::move(moves);
  m_plan.Next = m_state;
  m_plan.NextParams = m_params;
  // Modes the line does not change carry over from the state.
  m_motion = m_state.Motion;
  m_plane = m_state.Plane;
  m_inches = m_state.Inches;
  m_incremental = m_state.Incremental;
  m_inverseTime = m_state.InverseTime;
  m_coord = m_state.Coord;
  m_spindle = m_state.Spindle;
  m_flood = m_state.Flood;
  m_mist = m_state.Mist;
  int pos = 0;
  if (length >= 3 && line[0] == '$' && line[1] == 'J' && line[2] == '=') {
    m_plan.Jog = true;
    m_incremental = false;  // jog words apply to the jog only
    // A jog is always a linear move, whatever mode the state holds.
    m_motion = TMotionMode::Linear;
    pos = 3;
  }
  TStatus status = ReadWords(line, length, pos);
  if (status != TStatus::Ok) return status;

  using TStep = TStatus (TLineReader::*)();
  // The order matters. Units are converted before offsets use the values. SetToolLengthOffset sets
  // the target, system and G92 baseline that NonModalActions builds on. The jog travel and motion
  // checks need the target. CheckUnusedWords runs last, after every other step has cleared the
  // words it used.
  static constexpr TStep kChecks[] = {
      &TLineReader::CommonChecks,        &TLineReader::CheckJogWords,
      &TLineReader::SetFeedRate,         &TLineReader::CheckDwell,
      &TLineReader::SetPlaneAxes,        &TLineReader::ConvertUnits,
      &TLineReader::SetToolLengthOffset, &TLineReader::NonModalActions,
      &TLineReader::CheckJogTravel,      &TLineReader::CheckMotion,
      &TLineReader::CheckUnusedWords,
  };
  for (const TStep step : kChecks) {
    status = (this->*step)();
    if (status != TStatus::Ok) return status;
  }
  // Nothing is written to the plan's state or moves unless every check passed.
  PlanState();
  PlanMoves();
  return TStatus::Ok;
}

// --- Step 1: the words, each checked on its own.

TStatus TLineReader::ReadWords(const char* line, int length, int pos) {
  while (pos < length) {
    const char letter = line[pos];
    if (letter < 'A' || letter > 'Z') return TStatus::ExpectedCommandLetter;
    ++pos;
    double value = 0;
    if (!ReadGrblFloat(line, length, pos, value)) return TStatus::BadNumberFormat;
    const int number = int(std::trunc(value));
    // The fraction is in hundredths: G92.1 gives 92 and 10, and G38.2 gives 38 and 20.
    const int mantissa = int(std::lround(100 * (value - number)));
    TStatus status;
    if (letter == 'G')
      status = ReadGWord(number, mantissa);
    else if (letter == 'M')
      status = ReadMWord(number, mantissa);
    else
      status = ReadValueWord(letter, value);
    if (status != TStatus::Ok) return status;
  }
  return TStatus::Ok;
}

// A G word: its modal group may appear once per line; G0..G3, G38.x, G10,
// G28, G30 and G92 take the axis words, and only one of them may.
bool TLineReader::TakeAxes(TAxisCommand command) {
  // Fails when another command already owns the axis words.
  if (m_axisCommand != TAxisCommand::None) return false;
  m_axisCommand = command;
  return true;
}

TStatus TLineReader::TakeGroup(unsigned group) {
  // Fails with ModalGroupViolation when the group was already named on this line.
  if (m_commandGroups & group) return TStatus::ModalGroupViolation;
  m_commandGroups |= group;
  return TStatus::Ok;
}

// G4, G10, G28, G30, G53, G92 (and G28.1, G30.1, G92.1).
TStatus TLineReader::ReadNonModalGWord(int number, int mantissa) {
  // Only the plain forms claim the axis words. The ".1" forms take none.
  if ((number == 10 || number == 28 || number == 30 || number == 92) && mantissa == 0 &&
      !TakeAxes(TAxisCommand::NonModal))
    return TStatus::AxisCommandConflict;
  // Only the fraction .1 is accepted, and only for G28, G30 and G92.
  const bool stored = mantissa == 10;  // G28.1, G30.1, G92.1
  if (number == 28 || number == 30 || number == 92) {
    if (mantissa != 0 && !stored) return TStatus::CommandValueNotInteger;
  } else if (mantissa) {
    return TStatus::CommandValueNotInteger;
  }
  switch (number) {
    case 4:
      m_nonModal = TNonModal::Dwell;
      break;
    case 10:
      m_nonModal = TNonModal::SetCoordData;
      break;
    case 28:
      m_nonModal = stored ? TNonModal::SetHome0 : TNonModal::GoHome0;
      break;
    case 30:
      m_nonModal = stored ? TNonModal::SetHome1 : TNonModal::GoHome1;
      break;
    case 53:
      m_nonModal = TNonModal::AbsoluteOverride;
      break;
    // ReadGWord routes only 4, 10, 28, 30, 53 and 92 here, so this case is G92 or G92.1.
    default:
      m_nonModal = stored ? TNonModal::ResetOffset : TNonModal::SetOffset;
      break;
  }
  return TakeGroup(gNonModal);
}

TStatus TLineReader::ReadGWord(int number, int mantissa) {
  unsigned group = 0;
  switch (number) {
    case 4:
    case 10:
    case 28:
    case 30:
    case 53:
    case 92:
      return ReadNonModalGWord(number, mantissa);
    case 0:
    case 1:
    case 2:
    case 3:
    case 80:
      // G80 claims no axis words; it cancels the motion mode.
      if (number != 80 && !TakeAxes(TAxisCommand::MotionMode)) return TStatus::AxisCommandConflict;
      group = gMotion;
      // G0..G3 map to motion modes by their numbers, and G80 maps to None.
      m_motion = number == 80 ? TMotionMode::None : TMotionMode(number);
      if (mantissa) return TStatus::CommandValueNotInteger;
      break;
    case 38:  // G38.2 .. G38.5
      if (mantissa != 20 && mantissa != 30 && mantissa != 40 && mantissa != 50)
        return TStatus::UnsupportedCommand;
      if (!TakeAxes(TAxisCommand::MotionMode)) return TStatus::AxisCommandConflict;
      group = gMotion;
      // G38.2 maps to ProbeToward and G38.3..G38.5 to the three values after it.
      m_motion = TMotionMode(int(TMotionMode::ProbeToward) + mantissa / 10 - 2);
      break;
    case 17:
    case 18:
    case 19:
      group = gPlane;
      // G17, G18 and G19 map to TPlane values 0, 1 and 2.
      m_plane = TPlane(number - 17);
      if (mantissa) return TStatus::CommandValueNotInteger;
      break;
    case 90:
    case 91:
      if (mantissa == 0) {
        group = gDistance;
        m_incremental = number == 91;
      } else {
        group = gArcDistance;
        if (mantissa != 10 || number == 90) return TStatus::UnsupportedCommand;  // only G91.1
      }
      break;
    case 93:
    case 94:
      group = gFeedMode;
      m_inverseTime = number == 93;
      if (mantissa) return TStatus::CommandValueNotInteger;
      break;
    case 20:
    case 21:
      group = gUnits;
      m_inches = number == 20;
      if (mantissa) return TStatus::CommandValueNotInteger;
      break;
    case 40:
      group = gCutter;
      if (mantissa) return TStatus::CommandValueNotInteger;
      break;
    case 43:
    case 49:
      group = gToolOffset;
      // G43.1 uses Z as its value, so neither form may follow an axis-word owner. G43.1 then
      // claims the axis words itself.
      if (m_axisCommand != TAxisCommand::None) return TStatus::AxisCommandConflict;
      if (number == 49) {
        if (mantissa) return TStatus::CommandValueNotInteger;
        m_toolLength = TToolLength::Cancel;
      } else {
        if (mantissa != 10) return TStatus::UnsupportedCommand;  // only G43.1
        m_axisCommand = TAxisCommand::ToolLengthOffset;
        m_toolLength = TToolLength::Dynamic;
      }
      break;
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
      group = gCoord;
      m_coord = number - 54;
      if (mantissa) return TStatus::CommandValueNotInteger;
      break;
    case 61:
      group = gControl;
      if (mantissa) return TStatus::UnsupportedCommand;
      break;
    default:
      return TStatus::UnsupportedCommand;
  }
  return TakeGroup(group);
}

TStatus TLineReader::ReadMWord(int number, int mantissa) {
  // M words have no decimal forms, so any fraction is refused.
  if (mantissa) return TStatus::CommandValueNotInteger;
  unsigned group = 0;
  switch (number) {
    case 0:
    case 1:
    case 2:
    case 30:
      // M0 pauses and M2 or M30 complete the program. M1 leaves the flow as Running.
      group = mFlow;
      if (number == 0)
        m_programFlow = TProgramFlow::Paused;
      else if (number != 1)  // M1 (optional stop) is not built in
        m_programFlow = TProgramFlow::Completed;
      break;
    case 3:
    case 4:
    case 5:
      group = mSpindle;
      // M3, M4 and M5 map to TSpindleMode values 0, 1 and 2.
      m_spindle = TSpindleMode(number - 3);
      break;
    case 7:
    case 8:
    case 9:
      // M7 is taken only when the options enable mist. M9 clears both flood and mist.
      if (number == 7 && !m_options.Mist) return TStatus::UnsupportedCommand;
      group = mCoolant;
      if (number == 7)
        m_mist = true;
      else if (number == 8)
        m_flood = true;
      else
        m_flood = m_mist = false;
      break;
    case 6:
      // M6 only occupies its group and sets no state.
      if (!m_options.AcceptM6) return TStatus::UnsupportedCommand;
      group = mToolChange;
      break;
    default:
      return TStatus::UnsupportedCommand;
  }
  return TakeGroup(group);
}

// F I J K L N P R S T X Y Z: each once; F N P S T not negative.
TStatus TLineReader::ReadValueWord(char letter, double value) {
  switch (letter) {
    case 'F':
      m_f = value;
      break;
    case 'I':
    case 'J':
    case 'K':
      // I, J and K go into slots 0..2 and offset bits 0..2.
      m_ijk[size_t(letter - 'I')] = value;
      m_offsetWords |= AxisBit(letter - 'I');
      break;
    case 'L':
      // L keeps only its integer part, so L20.5 acts as L20.
      m_l = std::trunc(value);
      break;
    case 'N':
      m_n = std::trunc(value);
      break;
    case 'P':
      m_p = value;
      break;
    case 'R':
      m_r = value;
      break;
    case 'S':
      m_s = value;
      break;
    case 'T':
      // The limit is tested on the raw value, before truncation.
      if (value > kMaxTool) return TStatus::MaxValueExceeded;
      m_t = std::trunc(value);
      m_hasTool = true;
      break;
    case 'X':
    case 'Y':
    case 'Z':
      m_xyz[size_t(letter - 'X')] = value;
      m_axisWords |= AxisBit(letter - 'X');
      break;
    default:
      return TStatus::UnsupportedCommand;
  }
  // The repeat and sign tests come after storing the value. Any error ends the read, so the stored
  // value is never used.
  const unsigned bit = Bit(letter);
  if (m_valueWords & bit) return TStatus::WordRepeated;
  if ((bit & (Bit('F') | Bit('N') | Bit('P') | Bit('T') | Bit('S'))) && value < 0)
    return TStatus::NegativeValue;
  m_valueWords |= bit;
  return TStatus::Ok;
}

// --- Step 2: the checks, in the firmware's order.

// Axis words without a command that takes them belong to the motion mode;
// the line number has a limit.
TStatus TLineReader::CommonChecks() {
  // Bare axis words go to the modal motion, as with coordinates after a G1.
  if (m_axisWords && m_axisCommand == TAxisCommand::None) m_axisCommand = TAxisCommand::MotionMode;
  if ((m_valueWords & Bit('N')) && m_n > kMaxLineNumber) return TStatus::InvalidLineNumber;
  return TStatus::Ok;
}

// "$J=" takes G20/G21, G90/G91, G53, N, F and axis words, and needs an axis.
TStatus TLineReader::CheckJogWords() {
  if (!m_plan.Jog) return TStatus::Ok;
  // A jog allows only the distance, units and non-modal groups, and of the non-modal commands only
  // G53.
  if (m_commandGroups & ~(gDistance | gUnits | gNonModal)) return TStatus::InvalidJogCommand;
  if (m_nonModal != TNonModal::None && m_nonModal != TNonModal::AbsoluteOverride)
    return TStatus::InvalidJogCommand;
  if (m_valueWords & ~(Bit('N') | Bit('F') | kAxisBits)) return TStatus::InvalidJogCommand;
  if (!m_axisWords) return TStatus::InvalidJogCommand;
  return TStatus::Ok;
}

TStatus TLineReader::SetFeedRate() {
  m_feed = m_state.Feed;
  // In inverse time F belongs to the block, so the modal feed becomes 0.
  if (m_inverseTime && !m_plan.Jog) {
    // Inverse time: F is the block's own, 1/min, and must be given with a move.
    if (m_axisCommand == TAxisCommand::MotionMode && m_motion != TMotionMode::Rapid &&
        m_motion != TMotionMode::None && !(m_valueWords & Bit('F')))
      return TStatus::UndefinedFeedRate;
    m_feed = 0;
  } else if (m_plan.Jog) {
    if (!(m_valueWords & Bit('F'))) return TStatus::UndefinedFeedRate;
    // A jog always needs F, taken in the jog's own units.
    m_feed = m_inches ? m_f * kMmPerInch : m_f;
  } else if (m_valueWords & Bit('F')) {
    m_feed = m_inches ? m_f * kMmPerInch : m_f;
  } else if (m_state.InverseTime) {
    m_feed = 0;  // leaving inverse time without a new F
  }
  // S keeps its raw value; no unit conversion applies to it.
  m_spindleSpeed = (m_valueWords & Bit('S')) ? m_s : m_state.SpindleSpeed;
  return TStatus::Ok;
}

TStatus TLineReader::CheckDwell() {
  if (m_nonModal != TNonModal::Dwell) return TStatus::Ok;
  if (!(m_valueWords & Bit('P'))) return TStatus::ValueWordMissing;
  // P is consumed by the dwell, so it does not count as unused.
  m_valueWords &= ~Bit('P');
  return TStatus::Ok;
}

TStatus TLineReader::SetPlaneAxes() {
  // XY needs no branch, because the member defaults already give X, Y with Z across, and every
  // line gets a fresh reader.
  if (m_plane == TPlane::ZX) m_axis0 = 2, m_axis1 = 0, m_axisLinear = 1;
  if (m_plane == TPlane::YZ) m_axis0 = 1, m_axis1 = 2, m_axisLinear = 0;
  return TStatus::Ok;
}

TStatus TLineReader::ConvertUnits() {
  // Only the named axes are converted. I, J, K and R are converted in the arc checks.
  if (!m_inches) return TStatus::Ok;
  for (int i = 0; i < 3; ++i)
    if (m_axisWords & AxisBit(i)) m_xyz[size_t(i)] *= kMmPerInch;
  return TStatus::Ok;
}

// G43.1 takes Z alone as the tool length offset; G49 clears it. A new
// coordinate system takes its stored offsets.
TStatus TLineReader::SetToolLengthOffset() {
  m_toolLengthOffset = m_state.ToolLengthOffset;
  if (m_toolLength == TToolLength::Dynamic) {
    // G43.1 needs Z alone. Consuming the axis words means no move is planned.
    if (m_axisWords != AxisBit(2)) return TStatus::G43DynamicAxisError;
    m_toolLengthOffset = m_xyz[2];
    m_axisWords = 0;
    m_axisCommand = TAxisCommand::None;
  } else if (m_toolLength == TToolLength::Cancel) {
    m_toolLengthOffset = 0;
  }
  // The system, target and G92 baseline set here are what NonModalActions builds on.
  m_coordSystem = m_state.CoordSystem;
  if (m_coord != m_state.Coord) m_coordSystem = m_params.Coord[size_t(m_coord)];
  m_target = m_state.Position;
  m_g92 = m_state.G92Offset;
  // Reported when the line selects another system or changes the tool length offset.
  m_offsetChanged = m_coord != m_state.Coord || m_toolLengthOffset != m_state.ToolLengthOffset;
  return TStatus::Ok;
}

TStatus TLineReader::NonModalActions() {
  switch (m_nonModal) {
    case TNonModal::SetCoordData:
      // G10 and G92 compute offsets instead of a target, so their axis words make no move.
      return SetCoordData();
    case TNonModal::SetOffset:
      return SetOffset();
    default:
      return SetTarget();
  }
}

// G10 L2 Pn: offsets as given; G10 L20 Pn: offsets that make the present
// position read as given. P0 is the coordinate system in use.
TStatus TLineReader::SetCoordData() {
  if (!m_axisWords) return TStatus::NoAxisWords;
  // At least one axis word and both P and L are required.
  if (!(m_valueWords & Bit('P')) || !(m_valueWords & Bit('L'))) return TStatus::ValueWordMissing;
  int index = int(std::trunc(m_p));
  // P ranges over 0..6. A negative P was already refused as NegativeValue.
  if (index > kCoordSystems) return TStatus::UnsupportedCoordSys;
  if (m_l != 20 && m_l != 2) return TStatus::UnsupportedCommand;
  if (m_l == 2 && (m_valueWords & Bit('R'))) return TStatus::UnsupportedCommand;
  m_valueWords &= ~(Bit('L') | Bit('P') | Bit('R'));
  // P1..P6 select G54..G59, and P0 selects the active system.
  index = index > 0 ? index - 1 : m_coord;
  TVec3 data = m_params.Coord[size_t(index)];
  for (size_t i = 0; i < 3; ++i) {
    if (!(m_axisWords & AxisBit(int(i)))) continue;
    // L20 example: machine X -90, no G92 and X10 gives -100, and -90 - (-100) reads as 10.
    if (m_l == 20)
      data[i] = m_state.Position[i] - m_g92[i] - m_xyz[i] - (i == 2 ? m_toolLengthOffset : 0);
    else
      data[i] = m_xyz[i];
  }
  m_plan.NextParams.Coord[size_t(index)] = data;
  m_plan.ParamsChanged = true;
  // Editing the active system applies at once and counts as an offset change.
  if (index == m_coord) {
    m_coordSystem = data;
    m_offsetChanged = true;
  }
  return TStatus::Ok;
}

// G92: the offset that makes the parser's position read as given.
TStatus TLineReader::SetOffset() {
  if (!m_axisWords) return TStatus::NoAxisWords;
  // Example: machine X -90, system offset -100 and X0 gives G92 X 10, so the position then reads
  // as 0.
  for (size_t i = 0; i < 3; ++i)
    if (m_axisWords & AxisBit(int(i)))
      m_g92[i] =
          m_state.Position[i] - m_coordSystem[i] - m_xyz[i] - (i == 2 ? m_toolLengthOffset : 0);
  m_offsetChanged = true;
  return TStatus::Ok;
}

// The target in machine coordinates, and what G28, G30, their ".1" forms,
// G92.1 and G53 add to it.
TStatus TLineReader::SetTarget() {
  for (size_t i = 0; i < 3; ++i) {
    if (!(m_axisWords & AxisBit(int(i)))) continue;
    double value = m_xyz[i];
    // Under G53 the given values are machine coordinates.
    if (m_nonModal != TNonModal::AbsoluteOverride) {
      if (!m_incremental)
        value += m_coordSystem[i] + m_g92[i] + (i == 2 ? m_toolLengthOffset : 0);
      else
        value += m_state.Position[i];
    }
    m_target[i] = value;
  }
  switch (m_nonModal) {
    case TNonModal::GoHome0:
    case TNonModal::GoHome1:
      // Through the given axes to the stored position; the others stay.
      m_home = m_nonModal == TNonModal::GoHome0 ? m_params.G28 : m_params.G30;
      if (m_axisWords) {
        for (int i = 0; i < 3; ++i)
          if (!(m_axisWords & AxisBit(i))) m_home[size_t(i)] = m_state.Position[size_t(i)];
      } else {
        // With no axis words there is no intermediate move; only the move to the stored position
        // is planned.
        m_axisCommand = TAxisCommand::None;
      }
      break;
    case TNonModal::SetHome0:
      // G28.1 stores the current machine position, not values from the line.
      m_plan.NextParams.G28 = m_state.Position;
      m_plan.ParamsChanged = true;
      break;
    case TNonModal::SetHome1:
      m_plan.NextParams.G30 = m_state.Position;
      m_plan.ParamsChanged = true;
      break;
    case TNonModal::ResetOffset:
      m_g92 = TVec3{};
      m_offsetChanged = true;
      break;
    case TNonModal::AbsoluteOverride:
      // G53 works only with the modal motion set to G0 or G1.
      if (m_motion != TMotionMode::Rapid && m_motion != TMotionMode::Linear)
        return TStatus::G53InvalidMotionMode;
      break;
    default:
      break;
  }
  return TStatus::Ok;
}

TStatus TLineReader::CheckJogTravel() {
  // With soft limits on, machine travel must stay between -MaxTravel and 0 on each axis.
  if (!m_plan.Jog || !m_settings.SoftLimits()) return TStatus::Ok;
  for (int i = 0; i < 3; ++i)
    if (m_target[size_t(i)] > 0 || m_target[size_t(i)] < -m_settings.MaxTravel(i))
      return TStatus::TravelExceeded;
  return TStatus::Ok;
}

// The motion mode's own needs: G80 takes no axis words, G1..G3 and G38.x
// need a feed, arcs a radius or offsets that fit, a probe a target apart
// from where it stands.
TStatus TLineReader::CheckMotion() {
  if (m_motion == TMotionMode::None) {
    // Under G80, axis words that fell to the motion mode are an error.
    if (m_axisWords && m_axisCommand == TAxisCommand::MotionMode) return TStatus::AxisWordsExist;
    return TStatus::Ok;
  }
  // When a non-modal command or G43.1 owns the axes, the motion mode is not checked.
  if (m_axisCommand != TAxisCommand::MotionMode) return TStatus::Ok;
  if (m_motion == TMotionMode::Rapid) {
    // A G0 with no axis words plans no move.
    if (!m_axisWords) m_axisCommand = TAxisCommand::None;
    return TStatus::Ok;
  }
  // In inverse time only this line's F counts. Otherwise the modal feed, already converted to
  // millimetres, is used.
  const double feed = m_inverseTime && !m_plan.Jog ? ((m_valueWords & Bit('F')) ? m_f : 0) : m_feed;
  if (feed == 0) return TStatus::UndefinedFeedRate;
  if (m_motion == TMotionMode::Linear) {
    if (!m_axisWords) m_axisCommand = TAxisCommand::None;
    return TStatus::Ok;
  }
  if (IsProbe(m_motion)) {
    if (!m_axisWords) return TStatus::NoAxisWords;
    // A probe needs a target away from where it stands.
    if (SameVector(m_state.Position, m_target)) return TStatus::InvalidTarget;
    return TStatus::Ok;
  }
  if (!m_axisWords) return TStatus::NoAxisWords;
  // At least one axis word must lie in the arc's plane.
  if (!(m_axisWords & (AxisBit(m_axis0) | AxisBit(m_axis1)))) return TStatus::NoAxisWordsInPlane;
  const double x = m_target[size_t(m_axis0)] - m_state.Position[size_t(m_axis0)];
  const double y = m_target[size_t(m_axis1)] - m_state.Position[size_t(m_axis1)];
  // With R given, any I, J and K stay in m_valueWords, so the line fails later as unused words.
  if (m_valueWords & Bit('R')) return CheckArcByRadius(x, y);
  return CheckArcByOffsets(x, y);
}

// R: the centre on the side the sign of R and the direction choose.
TStatus TLineReader::CheckArcByRadius(double x, double y) {
  m_valueWords &= ~Bit('R');
  if (SameVector(m_state.Position, m_target)) return TStatus::InvalidTarget;
  double r = m_inches ? m_r * kMmPerInch : m_r;
  // 4r² minus the chord squared. Example: x=10, y=0, r=10 gives 300, then h≈-1.732, and the
  // offsets are (5, -8.66), which is 10 from both ends.
  double h = 4.0 * r * r - x * x - y * y;
  if (h < 0) return TStatus::ArcRadiusError;
  h = -std::sqrt(h) / std::hypot(x, y);
  if (m_motion == TMotionMode::ArcCcw) h = -h;
  // Negative R moves the centre to the other side, which selects the arc longer than a half
  // circle.
  if (r < 0) {
    h = -h;
    r = -r;
  }
  m_arcOffset[size_t(m_axis0)] = 0.5 * (x - (y * h));
  m_arcOffset[size_t(m_axis1)] = 0.5 * (y + (x * h));
  m_arcRadius = r;
  return TStatus::Ok;
}

// I J K: the centre from the start; the end must lie on the same circle.
TStatus TLineReader::CheckArcByOffsets(double x, double y) {
  if (!(m_offsetWords & (AxisBit(m_axis0) | AxisBit(m_axis1)))) return TStatus::NoOffsetsInPlane;
  // I, J and K count as used, even one lying across the plane.
  m_valueWords &= ~(Bit('I') | Bit('J') | Bit('K'));
  for (int i = 0; i < 3; ++i) {
    if (m_inches && (m_offsetWords & AxisBit(i))) m_ijk[size_t(i)] *= kMmPerInch;
    m_arcOffset[size_t(i)] = m_ijk[size_t(i)];
  }
  // x and y now run from the centre to the end.
  x -= m_arcOffset[size_t(m_axis0)];
  y -= m_arcOffset[size_t(m_axis1)];
  const double targetRadius = std::hypot(x, y);
  m_arcRadius = std::hypot(m_arcOffset[size_t(m_axis0)], m_arcOffset[size_t(m_axis1)]);
  const double error = std::fabs(targetRadius - m_arcRadius);
  // Example: at r=10 a miss of 0.008 passes (≤0.01, 0.1% of r), but 0.012 fails.
  if (error > kArcRadiusTolerance &&
      (error > kArcRadiusMaxError || error > kArcRadiusRelativeError * m_arcRadius))
    return TStatus::InvalidTarget;
  return TStatus::Ok;
}

// Every word must have been used by some command.
TStatus TLineReader::CheckUnusedWords() {
  // N, F, S and T never count as unused, and the axis words are used when some command owns them.
  m_valueWords &= ~(Bit('N') | Bit('F') | Bit('S') | Bit('T'));
  if (m_axisCommand != TAxisCommand::None) m_valueWords &= ~kAxisBits;
  return m_valueWords ? TStatus::UnusedWords : TStatus::Ok;
}

// --- Step 3: the plan.

void TLineReader::PlanState() {
  TGcState& next = m_plan.Next;
  // A jog leaves the modes alone. PlanMoves also restores the rest of the state for jogs.
  if (!m_plan.Jog) {
    next.Motion = m_motion;
    next.Plane = m_plane;
    next.Inches = m_inches;
    next.Incremental = m_incremental;
    next.InverseTime = m_inverseTime;
    next.Coord = m_coord;
    next.Feed = m_inverseTime ? 0 : m_feed;
  }
  // A new S while the spindle is off is not reported as a change.
  m_plan.SpindleChanged = m_spindle != m_state.Spindle || (m_spindleSpeed != m_state.SpindleSpeed &&
                                                           m_state.Spindle != TSpindleMode::Off);
  m_plan.CoolantChanged = m_flood != m_state.Flood || m_mist != m_state.Mist;
  next.Spindle = m_spindle;
  next.SpindleSpeed = m_spindleSpeed;
  next.Flood = m_flood;
  next.Mist = m_mist;
  if (m_hasTool) next.Tool = int(m_t);
  next.ToolLengthOffset = m_toolLengthOffset;
  next.CoordSystem = m_coordSystem;
  next.G92Offset = m_g92;
  m_plan.OffsetChanged = m_offsetChanged;
  if (m_nonModal == TNonModal::Dwell) m_plan.DwellSec = m_p;
  // Lines without M0, M2 or M30 report Running.
  m_plan.ProgramFlow = (m_commandGroups & mFlow) ? m_programFlow : TProgramFlow::Running;
}

void TLineReader::PlanMoves() {
  TGcState& next = m_plan.Next;
  if (m_nonModal == TNonModal::GoHome0 || m_nonModal == TNonModal::GoHome1) {
    // The intermediate rapid is planned only when axis words were given, and then the rapid to the
    // stored position follows.
    if (m_axisCommand != TAxisCommand::None) AddLine(m_target, true, 0);
    AddLine(m_home, true, 0);
    next.Position = m_home;
  } else if (m_axisCommand == TAxisCommand::MotionMode && m_motion != TMotionMode::None) {
    if (m_motion == TMotionMode::ArcCw || m_motion == TMotionMode::ArcCcw)
      AddArc();
    else
      AddLine(m_target, m_motion == TMotionMode::Rapid, m_feed);
    // The probe's feed move is flagged, so the plan needs a sync.
    m_plan.Probe = IsProbe(m_motion);
    next.Position = m_target;
  }
  if (m_plan.Jog) {
    // A jog leaves the parser's modes alone; only the position follows.
    const TVec3 position = next.Position;
    // Only the position survives a jog; the other fields revert to the state.
    next = m_state;
    next.Position = position;
  }
}

void TLineReader::AddLine(const TVec3& to, bool rapid, double rate) {
  // Each move continues from the end of the previous planned move, or from the state's position
  // when it is the first.
  const TVec3 from = m_plan.Moves.empty() ? m_state.Position : m_plan.Moves.back().Target;
  if (!rapid && m_inverseTime && !m_plan.Jog) {
    const double length =
        std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                  (to[2] - from[2]) * (to[2] - from[2]));
    // Example: 20 mm at F2 gives 40 mm/min, so the move takes half a minute.
    rate = length * m_f;  // the block takes 1/F minutes
  }
  m_plan.Moves.push_back({to, rate, rapid});
}

// The arc as the firmware cuts it: floor(½·travel·r / √(tol·(2r - tol)))
// chords, whose middle stays within $12 of the arc; the radius vector turns
// by a small-angle rotation, set right by an exact one every kArcCorrection
// segments.
void TLineReader::AddArc() {
  const size_t a0 = size_t(m_axis0), a1 = size_t(m_axis1), linear = size_t(m_axisLinear);
  const TVec3 from = m_state.Position;
  // The centre is the start plus the offsets, and r0,r1 is the radius vector from the centre to
  // the start.
  const double center0 = from[a0] + m_arcOffset[a0];
  const double center1 = from[a1] + m_arcOffset[a1];
  double r0 = -m_arcOffset[a0];
  double r1 = -m_arcOffset[a1];
  const double rt0 = m_target[a0] - center0;
  const double rt1 = m_target[a1] - center1;
  // The signed angle from the start vector to the end vector, from the cross and dot products, in
  // (-π, π].
  double travel = std::atan2(r0 * rt1 - r1 * rt0, r0 * rt0 + r1 * rt1);
  if (m_motion == TMotionMode::ArcCw) {
    // G2 turns negative and G3 positive. An end within the epsilon of the start makes a full
    // circle.
    if (travel >= -kArcAngularEpsilon) travel -= 2 * M_PI;
  } else if (travel <= kArcAngularEpsilon) {
    travel += 2 * M_PI;
  }
  const double tolerance = m_settings.Value(12);
  // $12 is setting 12, used here as the chord tolerance. Example: a quarter turn at r=10 with
  // tolerance 0.002 gives 7.854/0.19999 ≈ 39.3, so 39 chords.
  const int segments = int(std::floor(std::fabs(0.5 * travel * m_arcRadius) /
                                      std::sqrt(tolerance * (2 * m_arcRadius - tolerance))));
  double rate = m_feed;
  // In inverse time the arc, with its linear travel, takes 1/F minutes.
  if (m_inverseTime) {  // the whole arc takes 1/F minutes
    const double arcLength = std::hypot(travel * m_arcRadius, m_target[linear] - from[linear]);
    rate = arcLength * m_f;
  }
  if (segments > 1) {
    const double theta = travel / segments;
    const double linearStep = (m_target[linear] - from[linear]) / segments;
    // After the halving below, cosT = 1 - θ²/2 and sinT = θ - θ³/6: the first terms of the series
    // for cos and sin.
    double cosT = 2.0 - theta * theta;
    const double sinT = theta * 0.16666667 * (cosT + 4.0);
    cosT *= 0.5;
    m_plan.Moves.reserve(size_t(segments));
    TVec3 point = from;
    int count = 0;
    for (int i = 1; i < segments; ++i) {
      // Cheap rotations are used until kArcCorrection of them have built up.
      if (count < kArcCorrection) {
        const double turned = r0 * sinT + r1 * cosT;
        r0 = r0 * cosT - r1 * sinT;
        r1 = turned;
        ++count;
      } else {
        // The exact vector at angle i·θ from the start, which removes the drift of the approximate
        // rotations.
        const double c = std::cos(i * theta), s = std::sin(i * theta);
        r0 = -m_arcOffset[a0] * c + m_arcOffset[a1] * s;
        r1 = -m_arcOffset[a0] * s - m_arcOffset[a1] * c;
        count = 0;
      }
      point[a0] = center0 + r0;
      point[a1] = center1 + r1;
      // The helix's linear axis advances evenly per chord.
      point[linear] += linearStep;
      m_plan.Moves.push_back({point, rate, false});
    }
  }
  // The last chord ends exactly on the target, whatever error the rotations left.
  m_plan.Moves.push_back({m_target, rate, false});
}

}  // namespace

// Reads an optional sign, then digits with at most one point, and accepts no exponent. Example:
// "+.5" reads as 0.5 with pos past the 5. With no digits it returns false and leaves pos and value
// unchanged.
bool ReadGrblFloat(const char* line, int length, int& pos, double& value) {
  int p = pos;
  bool negative = false;
  if (p < length && (line[p] == '-' || line[p] == '+')) negative = line[p++] == '-';
  double digitsValue = 0;
  int exponent = 0;
  int digits = 0;
  bool decimal = false;
  for (; p < length; ++p) {
    const char c = line[p];
    if (c >= '0' && c <= '9') {
      ++digits;
      digitsValue = digitsValue * 10 + (c - '0');
      if (decimal) --exponent;
    } else if (c == '.' && !decimal) {
      decimal = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  value = digitsValue * std::pow(10.0, exponent);
  if (negative) value = -value;
  pos = p;
  return true;
}

// Keeps references to settings and options, so both must outlive the reader.
TGcodeReader::TGcodeReader(const TSimSettings& settings, const TGcOptions& options)
    : m_settings(settings), m_options(options) {}

// Leaves the owned state untouched. The caller decides whether to Apply the plan.
TStatus TGcodeReader::Read(const char* line, int length, TGcPlan& plan) const {
  return TLineReader(m_state, m_params, m_settings, m_options, plan).Read(line, length);
}

// The state is always replaced, but the stored parameters only when the line changed them.
void TGcodeReader::Apply(const TGcPlan& plan) {
  m_state = plan.Next;
  if (plan.ParamsChanged) m_params = plan.NextParams;
}

// Returns every mode to its default, selects G54's stored offsets and sets the given position. G92
// and the tool length offset become zero, while the stored parameters are kept.
void TGcodeReader::Reset(const TVec3& position) {
  m_state = TGcState{};
  m_state.CoordSystem = m_params.Coord[0];
  m_state.Position = position;
}

// Program end keeps units, feed, speed, tool, position, the G92 offset and the tool length offset,
// and resets the other modes.
void TGcodeReader::EndProgram() {
  m_state.Motion = TMotionMode::Linear;
  m_state.Plane = TPlane::XY;
  m_state.Incremental = false;
  m_state.InverseTime = false;
  m_state.Coord = 0;
  m_state.CoordSystem = m_params.Coord[0];
  m_state.Spindle = TSpindleMode::Off;
  m_state.Flood = m_state.Mist = false;
}

// The offset from machine to work coordinates: system plus G92, and the tool length offset on Z.
// Example: system X -100 with G92 X 10 gives -90.
TVec3 TGcodeReader::WorkOffset() const {
  TVec3 offset;
  for (size_t i = 0; i < 3; ++i) offset[i] = m_state.CoordSystem[i] + m_state.G92Offset[i];
  offset[2] += m_state.ToolLengthOffset;
  return offset;
}

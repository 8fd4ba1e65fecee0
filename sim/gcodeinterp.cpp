/*
 * Parses and validates one cleaned G-code line against the parser's modal state and stored
 * parameters, in one long function, and fills a TGcPlan with the state the line leads to and the
 * moves it makes. ParseGcodeLine first reads every word with ReadGrblFloat, recording G and M
 * words as modal-group bits and other letters as letter bits. It then runs the checks in a fixed
 * order, and any of them can end the parse with an error code. Only a line that passes every check
 * gets its next state and moves written. The caller's state and params are only read, so a
 * rejected line needs no undo on the caller's side.
 */
#include "gcodeinterp.h"

#include <cmath>

#include "simsettings.h"

namespace {

// Inch values are multiplied by this to get the millimetres that every stored feed, position and
// offset uses.
constexpr double kMmPerInch = 25.4;
// An N word above this is refused with kBadLineNumber.
constexpr double kMaxLineNumber = 10000000;
// A T word above this is refused with kMaxValue. The test is on the raw value, before truncation.
constexpr int kMaxTool = 255;
constexpr int kArcCorrection = 12;  // arc segments between exact corrections

// Error codes the parser answers.
enum : int {
  // The values are the status numbers the line answers, so renumbering them changes what callers
  // see.
  kOk = 0,
  kExpectedLetter = 1,
  kBadNumber = 2,
  kNegative = 4,
  kSoftLimitTravel = 15,
  kInvalidJog = 16,
  kUnsupported = 20,
  kModalConflict = 21,
  kUndefinedFeed = 22,
  kNotInteger = 23,
  kAxisCommandConflict = 24,
  kWordRepeated = 25,
  kNoAxisWords = 26,
  kBadLineNumber = 27,
  kValueWordMissing = 28,
  kUnsupportedCoord = 29,
  kG53Motion = 30,
  kAxisWordsExist = 31,
  kNoAxisWordsInPlane = 32,
  kInvalidTarget = 33,
  kArcRadius = 34,
  kNoOffsetsInPlane = 35,
  kUnusedWords = 36,
  kToolOffsetAxis = 37,
  kMaxValue = 38,
};

// Modal groups, as bits of the command word set.
enum : unsigned {
  // Each G or M word sets one bit, and a second word from the same group on one line is a
  // kModalConflict. G4, G10, G28, G30, G53 and G92 all share gNonModal, so at most one of them
  // fits on a line.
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

// Gives the index of a letter's bit in the value-word set: 'A' is 0 and 'Z' is 25, so all 26
// letters fit in an unsigned.
int WordBit(char letter) {
  return letter - 'A';
}
// Gives the same bit as 1u << WordBit, but usable in constant masks such as kAxisBits.
constexpr unsigned Bit(char letter) {
  return 1u << (letter - 'A');
}
// These are the X, Y and Z letter bits, removed from the unused-word test once a command has taken
// the axis words.
constexpr unsigned kAxisBits = Bit('X') | Bit('Y') | Bit('Z');

// Records which gNonModal command the line carries. The ".1" forms G28.1, G30.1 and G92.1 get
// their own values.
enum class NonModal {
  None,
  Dwell,
  SetCoord,
  GoHome0,
  SetHome0,
  GoHome1,
  SetHome1,
  Absolute,
  SetOffset,
  ResetOffset
};

// Compares each axis within 1e-9 mm, so a target that differs from the start only by rounding
// counts as the same point.
bool SameVector(const TVec3& a, const TVec3& b) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a[size_t(i)] - b[size_t(i)]) > 1e-9) return false;
  return true;
}

}  // namespace

// Reads an optional sign, then digits with at most one point, and accepts no exponent; a second
// point ends the number. Example: "-1.25" collects 125 with exponent -2, giving -1.25, and pos
// moves past the 5. With no digits it returns false and leaves pos and value as they were.
bool ReadGrblFloat(const char* line, int length, int& pos, double& value) {
  int p = pos;
  bool negative = false;
  if (p < length && (line[p] == '-' || line[p] == '+')) negative = line[p++] == '-';
  double intval = 0;
  int exp = 0;
  int digits = 0;
  bool decimal = false;
  for (; p < length; ++p) {
    const char c = line[p];
    if (c >= '0' && c <= '9') {
      ++digits;
      intval = intval * 10 + (c - '0');
      if (decimal) --exp;
    } else if (c == '.' && !decimal) {
      decimal = true;
    } else {
      break;
    }
  }
  // A lone sign or point, as in "X." or "X-", is a bad number.
  if (digits == 0) return false;
  value = intval * std::pow(10.0, exp);
  if (negative) value = -value;
  pos = p;
  return true;
}

// Returns kOk with plan filled in, or the first error found. The plan's flags, moves and dwell are
// reset first, so no result from an earlier line survives in it.
int ParseGcodeLine(const char* line, int length, const TGcState& state, const TGcParams& params,
                   const TSimSettings& settings, const TGcOptions& options, TGcPlan& plan) {
  plan.Next = state;
  plan.NextParams = params;
  plan.ParamsChanged = plan.SpindleChanged = plan.CoolantChanged = plan.OffsetChanged = false;
  plan.DwellSec = -1;
  plan.Moves.clear();
  plan.ProgramFlow = 0;
  plan.Jog = false;
  plan.Probe = 0;

  TGcState& next = plan.Next;
  int pos = 0;
  // A jog is the same word syntax after the "$J=" prefix. It gets its own allowed-word checks
  // later.
  if (length >= 3 && line[0] == '$' && line[1] == 'J' && line[2] == '=') {
    plan.Jog = true;
    pos = 3;
  }

  // commandWords holds modal-group bits and valueWords holds letter bits. axisWords and ijkWords
  // use bits 0..2 for X/Y/Z and I/J/K.
  unsigned commandWords = 0;
  unsigned valueWords = 0;
  unsigned axisWords = 0;
  unsigned ijkWords = 0;
  int axisCommand = 0;  // 0 none, 1 non-modal (G10/28/30/92), 2 motion mode, 3 tool offset
  NonModal nonModal = NonModal::None;
  // The modal values start from the state and are overwritten by the line's words. They reach
  // plan.Next only after every check has passed.
  int motion = state.Motion;
  int plane = state.Plane;
  bool inches = state.Inches;
  bool incremental = state.Incremental;
  bool inverseTime = state.InverseTime;
  int coord = state.Coord;
  int programFlow = 0;
  int spindle = state.Spindle;
  bool flood = state.Flood;
  bool mist = state.Mist;
  int toolOffset = 0;  // 0 unchanged, 1 G43.1, 2 G49
  double f = 0, s = 0, t = 0, p = 0, r = 0, l = 0, n = 0;
  TVec3 xyz{}, ijk{};

  if (plan.Jog) {
    incremental = false;  // jog words apply to the jog only
    // A jog is always a linear move, whatever motion mode the state holds.
    motion = 1;
  }

  while (pos < length) {
    const char letter = line[pos];
    if (letter < 'A' || letter > 'Z') return kExpectedLetter;
    ++pos;
    double value = 0;
    if (!ReadGrblFloat(line, length, pos, value)) return kBadNumber;
    // intValue is the truncated number and mantissa its fraction in hundredths. For example, G28.1
    // gives 28 and 10, and G38.2 gives 38 and 20.
    const int intValue = int(std::trunc(value));
    const int mantissa = int(std::lround(100 * (value - intValue)));
    unsigned group = 0;

    if (letter == 'G') {
      switch (intValue) {
        case 10:
        case 28:
        case 30:
        case 92:
          // Only the plain forms take axis words. G28.1, G30.1 and G92.1 do not claim axisCommand.
          if (mantissa == 0) {
            if (axisCommand) return kAxisCommandConflict;
            axisCommand = 1;
          }
          // These fall through so that they share the gNonModal group and nonModal setting with G4
          // and G53.
          [[fallthrough]];
        case 4:
        case 53:
          group = gNonModal;
          switch (intValue) {
            case 4:
              nonModal = NonModal::Dwell;
              break;
            case 10:
              nonModal = NonModal::SetCoord;
              break;
            case 28:
              if (mantissa == 10)
                nonModal = NonModal::SetHome0;
              else if (mantissa == 0)
                nonModal = NonModal::GoHome0;
              else
                return kNotInteger;
              break;
            case 30:
              if (mantissa == 10)
                nonModal = NonModal::SetHome1;
              else if (mantissa == 0)
                nonModal = NonModal::GoHome1;
              else
                return kNotInteger;
              break;
            case 53:
              nonModal = NonModal::Absolute;
              break;
            case 92:
              if (mantissa == 10)
                nonModal = NonModal::ResetOffset;
              else if (mantissa == 0)
                nonModal = NonModal::SetOffset;
              else
                return kNotInteger;
              break;
          }
          // G4, G10 and G53 must be whole numbers; the ".1" forms of the other three were already
          // sorted in their own cases.
          if (intValue != 28 && intValue != 30 && intValue != 92 && mantissa) return kNotInteger;
          break;
        case 0:
        case 1:
        case 2:
        case 3:
          // Only one of G0..G3, G38.x, G10, G28, G30, G92 and G43.1 may own the axis words on a
          // line.
          if (axisCommand) return kAxisCommandConflict;
          axisCommand = 2;
          [[fallthrough]];
        // G80 cancels the motion mode and claims no axis words.
        case 80:
          group = gMotion;
          motion = intValue;
          if (mantissa) return kNotInteger;
          break;
        case 38:  // G38.2 .. G38.5, kept as 382 .. 385
          if (mantissa != 20 && mantissa != 30 && mantissa != 40 && mantissa != 50)
            return kUnsupported;
          if (axisCommand) return kAxisCommandConflict;
          axisCommand = 2;
          group = gMotion;
          // G38.2..G38.5 are stored as 382..385: a mantissa of 20 gives 380 + 2.
          motion = 380 + mantissa / 10;
          break;
        case 17:
        case 18:
        case 19:
          group = gPlane;
          // G17, G18 and G19 become planes 0, 1 and 2.
          plane = intValue - 17;
          if (mantissa) return kNotInteger;
          break;
        case 90:
        case 91:
          if (mantissa == 0) {
            group = gDistance;
            incremental = intValue == 91;
          } else {
            // G91.1 changes nothing, because I, J and K are always taken as offsets from the start
            // point.
            group = gArcDistance;
            if (mantissa != 10 || intValue == 90) return kUnsupported;  // only G91.1
          }
          break;
        case 93:
        case 94:
          group = gFeedMode;
          inverseTime = intValue == 93;
          if (mantissa) return kNotInteger;
          break;
        case 20:
        case 21:
          group = gUnits;
          inches = intValue == 20;
          if (mantissa) return kNotInteger;
          break;
        case 40:
          // G40 only occupies its group and sets no state.
          group = gCutter;
          if (mantissa) return kNotInteger;
          break;
        case 43:
        case 49:
          group = gToolOffset;
          // G43.1 uses the Z word as its value, so neither form may follow a command that owns the
          // axis words.
          if (axisCommand) return kAxisCommandConflict;
          if (intValue == 49) {
            if (mantissa) return kNotInteger;
            toolOffset = 2;
          } else {
            if (mantissa != 10) return kUnsupported;
            axisCommand = 3;
            toolOffset = 1;
          }
          break;
        case 54:
        case 55:
        case 56:
        case 57:
        case 58:
        case 59:
          group = gCoord;
          coord = intValue - 54;
          if (mantissa) return kNotInteger;
          break;
        case 61:
          // G61 only occupies its group and sets no state.
          group = gControl;
          if (mantissa) return kUnsupported;
          break;
        default:
          return kUnsupported;
      }
      // This is tested after the case, so a badly formed word reports its own error before any
      // group conflict.
      if (commandWords & group) return kModalConflict;
      commandWords |= group;
      continue;
    }

    if (letter == 'M') {
      // M words have no decimal forms, so any fraction is refused.
      if (mantissa) return kNotInteger;
      switch (intValue) {
        case 0:
        case 1:
        case 2:
        case 30:
          group = mFlow;
          // M0 pauses and M2 or M30 end the program. M1 leaves programFlow at 0.
          if (intValue == 0)
            programFlow = 1;
          else if (intValue != 1)
            programFlow = 2;
          break;
        case 3:
        case 4:
        case 5:
          group = mSpindle;
          spindle = intValue;
          break;
        case 7:
        case 8:
        case 9:
          // M7 is refused unless the options enable mist. M9 turns both flood and mist off.
          if (intValue == 7 && !options.Mist) return kUnsupported;
          group = mCoolant;
          if (intValue == 7)
            mist = true;
          else if (intValue == 8)
            flood = true;
          else
            flood = mist = false;
          break;
        case 6:
          // M6 only occupies its group and sets no state.
          if (!options.AcceptM6) return kUnsupported;
          group = mToolChange;
          break;
        default:
          return kUnsupported;
      }
      if (commandWords & group) return kModalConflict;
      commandWords |= group;
      continue;
    }

    // Value words keep the raw number in the line's units. Unit conversion and most range checks
    // come after all words are read; T's upper limit is tested here.
    switch (letter) {
      case 'F':
        f = value;
        break;
      case 'I':
        ijk[0] = value;
        ijkWords |= 1;
        break;
      case 'J':
        ijk[1] = value;
        ijkWords |= 2;
        break;
      case 'K':
        ijk[2] = value;
        ijkWords |= 4;
        break;
      case 'L':
        // L keeps only its integer part, so L20.5 counts as L20.
        l = intValue;
        break;
      case 'N':
        n = std::trunc(value);
        break;
      case 'P':
        p = value;
        break;
      case 'R':
        r = value;
        break;
      case 'S':
        s = value;
        break;
      case 'T':
        if (value > kMaxTool) return kMaxValue;
        t = intValue;
        break;
      case 'X':
        xyz[0] = value;
        axisWords |= 1;
        break;
      case 'Y':
        xyz[1] = value;
        axisWords |= 2;
        break;
      case 'Z':
        xyz[2] = value;
        axisWords |= 4;
        break;
      default:
        return kUnsupported;
    }
    // The repeat and sign tests run after the value is stored. Any error ends the parse, so a
    // stored value that fails is never used.
    const unsigned bit = 1u << WordBit(letter);
    if (valueWords & bit) return kWordRepeated;
    if ((bit & (Bit('F') | Bit('N') | Bit('P') | Bit('T') | Bit('S'))) && value < 0)
      return kNegative;
    valueWords |= bit;
  }

  // --- checks, in the firmware's order
  if (axisWords && !axisCommand) axisCommand = 2;
  // Axis words with no G word claiming them were just given to the modal motion, as with bare
  // coordinates after a G1.
  if ((valueWords & Bit('N')) && n > kMaxLineNumber) return kBadLineNumber;

  // A jog allows only G20/G21, G90/G91 and G53, and only N, F and axis words. It needs at least
  // one axis word.
  if (plan.Jog) {
    const unsigned allowed = gDistance | gUnits | gNonModal;
    if (commandWords & ~allowed) return kInvalidJog;
    if (!(nonModal == NonModal::None || nonModal == NonModal::Absolute)) return kInvalidJog;
    if (valueWords & ~(Bit('N') | Bit('F') | kAxisBits)) return kInvalidJog;
    if (!axisWords) return kInvalidJog;
  }

  // Feed rate.
  double feed = state.Feed;
  // In inverse time a feeding move must carry its own F, and no modal feed is kept.
  if (inverseTime && !plan.Jog) {
    if (axisCommand == 2 && motion != 0 && motion != 80 && !(valueWords & Bit('F')))
      return kUndefinedFeed;
    feed = 0;  // inverse time: F is per block
  } else if (plan.Jog) {
    if (!(valueWords & Bit('F'))) return kUndefinedFeed;
    // A jog always needs F, converted from the jog's own units.
    feed = inches ? f * kMmPerInch : f;
  } else if (valueWords & Bit('F')) {
    feed = inches ? f * kMmPerInch : f;
  } else if (state.InverseTime) {
    feed = 0;  // leaving inverse time without a new F
  }
  // blockF is this line's raw F. In inverse time it is read as 1/minutes and is never converted to
  // millimetres.
  const double blockF = (valueWords & Bit('F')) ? f : 0;

  double spindleSpeed = (valueWords & Bit('S')) ? s : state.SpindleSpeed;
  if (nonModal == NonModal::Dwell) {
    // Clearing P marks it used, so the unused-word check will not count it.
    if (!(valueWords & Bit('P'))) return kValueWordMissing;
    valueWords &= ~Bit('P');
  }

  // axis0 and axis1 span the arc plane and axisLinear lies across it. G17 uses X,Y with Z across,
  // G18 uses Z,X with Y across, and G19 uses Y,Z with X across.
  int axis0 = 0, axis1 = 1, axisLinear = 2;
  if (plane == 1) axis0 = 2, axis1 = 0, axisLinear = 1;
  if (plane == 2) axis0 = 1, axis1 = 2, axisLinear = 0;

  // Only the axes the line names are converted. I, J, K and R are converted later, in the arc
  // checks.
  if (inches)
    for (int i = 0; i < 3; ++i)
      if (axisWords & (1u << i)) xyz[size_t(i)] *= kMmPerInch;

  double tlo = state.ToolLengthOffset;
  // G43.1 needs Z and only Z. It consumes the axis words, so no move is planned.
  if (toolOffset == 1) {
    if (axisWords != 4) return kToolOffsetAxis;
    tlo = xyz[2];
    axisWords = 0;
    axisCommand = 0;
  } else if (toolOffset == 2) {
    tlo = 0;
  }

  TVec3 coordSystem = state.CoordSystem;
  // Switching work system loads that system's stored offsets from params.
  if (coord != state.Coord) coordSystem = params.Coord[size_t(coord)];

  // The target starts at the current position, so axes the line does not name stay where they are.
  TVec3 target = state.Position;
  TVec3 g92 = state.G92Offset;
  TVec3 homePos{};
  bool offsetChanged = coord != state.Coord || tlo != state.ToolLengthOffset;

  switch (nonModal) {
    case NonModal::SetCoord: {
      if (!axisWords) return kNoAxisWords;
      // G10 needs both P and L, and at least one axis word.
      if (!(valueWords & Bit('P')) || !(valueWords & Bit('L'))) return kValueWordMissing;
      int index = int(std::trunc(p));
      // P ranges over 0..6. A negative P was already refused as kNegative.
      if (index > 6) return kUnsupportedCoord;
      if (l != 20 && l != 2) return kUnsupported;
      if (l == 2 && (valueWords & Bit('R'))) return kUnsupported;
      valueWords &= ~(Bit('L') | Bit('P') | Bit('R'));
      // P1..P6 select G54..G59, and P0 selects the active system.
      index = index > 0 ? index - 1 : coord;
      TVec3 data = params.Coord[size_t(index)];
      for (int i = 0; i < 3; ++i) {
        if (!(axisWords & (1u << i))) continue;
        // L20 stores the offsets that make the current position read as the given value. Example:
        // machine X -90, no G92 and X10 gives -100, and -90 - (-100) reads as 10.
        if (l == 20)
          data[size_t(i)] =
              state.Position[size_t(i)] - g92[size_t(i)] - xyz[size_t(i)] - (i == 2 ? tlo : 0);
        else
          data[size_t(i)] = xyz[size_t(i)];
      }
      plan.NextParams.Coord[size_t(index)] = data;
      plan.ParamsChanged = true;
      // Editing the active system applies at once and is reported as an offset change.
      if (index == coord) {
        coordSystem = data;
        offsetChanged = true;
      }
      break;
    }
    case NonModal::SetOffset:
      // G92 also needs axis words. Each named axis gets the offset that makes the current position
      // read as the given value.
      if (!axisWords) return kNoAxisWords;
      for (int i = 0; i < 3; ++i)
        if (axisWords & (1u << i))
          g92[size_t(i)] = state.Position[size_t(i)] - coordSystem[size_t(i)] - xyz[size_t(i)] -
                           (i == 2 ? tlo : 0);
      offsetChanged = true;
      break;
    default:
      if (axisWords) {
        for (int i = 0; i < 3; ++i) {
          if (!(axisWords & (1u << i))) continue;
          double v = xyz[size_t(i)];
          // Under G53 the words are machine coordinates and are used as given.
          if (nonModal != NonModal::Absolute) {
            if (!incremental)
              v += coordSystem[size_t(i)] + g92[size_t(i)] + (i == 2 ? tlo : 0);
            else
              v += state.Position[size_t(i)];
          }
          target[size_t(i)] = v;
        }
      }
      switch (nonModal) {
        case NonModal::GoHome0:
        case NonModal::GoHome1:
          // The named axes pass through target first; the stored position is used only on those
          // axes, and the others stay.
          homePos = nonModal == NonModal::GoHome0 ? params.G28 : params.G30;
          if (axisWords) {
            for (int i = 0; i < 3; ++i)
              if (!(axisWords & (1u << i))) homePos[size_t(i)] = state.Position[size_t(i)];
          } else {
            // G28 or G30 with no axis words goes straight to the stored position, with no
            // intermediate move.
            axisCommand = 0;
          }
          break;
        case NonModal::SetHome0:
          // G28.1 stores the current machine position, not a position from the line.
          plan.NextParams.G28 = state.Position;
          plan.ParamsChanged = true;
          break;
        case NonModal::SetHome1:
          plan.NextParams.G30 = state.Position;
          plan.ParamsChanged = true;
          break;
        case NonModal::ResetOffset:
          g92 = TVec3{};
          offsetChanged = true;
          break;
        case NonModal::Absolute:
          // G53 is refused unless the modal motion is G0 or G1.
          if (!(motion == 0 || motion == 1)) return kG53Motion;
          break;
        default:
          break;
      }
  }

  // With soft limits on, each machine axis must stay between -MaxTravel and 0.
  if (plan.Jog && settings.SoftLimits()) {
    for (int i = 0; i < 3; ++i)
      if (target[size_t(i)] > 0 || target[size_t(i)] < -settings.MaxTravel(i))
        return kSoftLimitTravel;
  }

  // Motion modes.
  TVec3 arcOffset{};
  double arcRadius = 0;
  if (motion == 80) {
    // G80 refuses axis words that fall to the motion mode.
    if (axisWords && axisCommand == 2) return kAxisWordsExist;
  } else if (axisCommand == 2) {
    if (motion == 0) {
      // A G0 with no axis words plans no move.
      if (!axisWords) axisCommand = 0;
    } else {
      // In inverse time only the line's own F counts, so a G1 without F fails here.
      const double effectiveFeed = inverseTime && !plan.Jog ? blockF : feed;
      if (effectiveFeed == 0) return kUndefinedFeed;
      if (motion == 1) {
        if (!axisWords) axisCommand = 0;
      } else if (motion >= 382) {
        if (!axisWords) return kNoAxisWords;
        // A probe needs a target away from where it stands.
        if (SameVector(state.Position, target)) return kInvalidTarget;
      } else {
        if (!axisWords) return kNoAxisWords;
        // An arc needs at least one axis word in its plane.
        if (!(axisWords & ((1u << axis0) | (1u << axis1)))) return kNoAxisWordsInPlane;
        double x = target[size_t(axis0)] - state.Position[size_t(axis0)];
        double y = target[size_t(axis1)] - state.Position[size_t(axis1)];
        if (valueWords & Bit('R')) {
          valueWords &= ~Bit('R');
          if (SameVector(state.Position, target)) return kInvalidTarget;
          if (inches) r *= kMmPerInch;
          // 4r² minus the chord squared. A negative value means the chord is longer than the
          // diameter. Example: x=10, y=0, r=10 gives h=300, then h=-√300/10≈-1.732, so the offsets
          // are (5, -8.66) and the centre lies 10 from both ends.
          double h = 4.0 * r * r - x * x - y * y;
          if (h < 0) return kArcRadius;
          h = -std::sqrt(h) / std::hypot(x, y);
          if (motion == 3) h = -h;
          // Negative R puts the centre on the other side, which selects the arc longer than a half
          // circle.
          if (r < 0) {
            h = -h;
            r = -r;
          }
          arcOffset[size_t(axis0)] = 0.5 * (x - (y * h));
          arcOffset[size_t(axis1)] = 0.5 * (y + (x * h));
          arcRadius = r;
        } else {
          if (!(ijkWords & ((1u << axis0) | (1u << axis1)))) return kNoOffsetsInPlane;
          valueWords &= ~(Bit('I') | Bit('J') | Bit('K'));
          for (int i = 0; i < 3; ++i) {
            if (inches && (ijkWords & (1u << i))) ijk[size_t(i)] *= kMmPerInch;
            arcOffset[size_t(i)] = ijk[size_t(i)];
          }
          x -= arcOffset[size_t(axis0)];
          y -= arcOffset[size_t(axis1)];
          // x and y now run from the centre to the end. The end's radius is compared with the
          // start's.
          const double targetR = std::hypot(x, y);
          arcRadius = std::hypot(arcOffset[size_t(axis0)], arcOffset[size_t(axis1)]);
          const double deltaR = std::fabs(targetR - arcRadius);
          // Misses up to 0.005 mm always pass; larger ones must be within both 0.5 mm and 0.1% of
          // the radius. Example: r=10 allows up to 0.01 mm, so 0.012 fails.
          if (deltaR > 0.005) {
            if (deltaR > 0.5) return kInvalidTarget;
            if (deltaR > 0.001 * arcRadius) return kInvalidTarget;
          }
        }
      }
    }
  }

  // N, F, S and T never count as unused. The axis words are used only if some command took them.
  const bool hasTool = valueWords & Bit('T');
  valueWords &= ~(Bit('N') | Bit('F') | Bit('S') | Bit('T'));
  if (axisCommand) valueWords &= ~kAxisBits;
  if (valueWords) return kUnusedWords;

  // --- the line is valid: the state it leads to and the motion it makes
  if (!plan.Jog) {
    // A jog leaves the modal state as it was, so the modes are written only for other lines.
    next.Motion = motion;
    next.Plane = plane;
    next.Inches = inches;
    next.Incremental = incremental;
    next.InverseTime = inverseTime;
    next.Coord = coord;
    // No modal feed survives inverse time, so the next G94 line needs a fresh F.
    next.Feed = inverseTime ? 0 : feed;
  }
  // A new S while the spindle is off (5) is not reported as a spindle change.
  plan.SpindleChanged =
      spindle != state.Spindle || (spindleSpeed != state.SpindleSpeed && state.Spindle != 5);
  plan.CoolantChanged = flood != state.Flood || mist != state.Mist;
  next.Spindle = spindle;
  next.SpindleSpeed = spindleSpeed;
  next.Flood = flood;
  next.Mist = mist;
  if (hasTool) next.Tool = int(t);
  next.ToolLengthOffset = tlo;
  next.CoordSystem = coordSystem;
  next.G92Offset = g92;
  plan.OffsetChanged = offsetChanged;
  if (nonModal == NonModal::Dwell) plan.DwellSec = p;

  // Each line runs from the end of the previous planned move. Rapids get rate 0 and their limit is
  // left to the planner. In inverse time the rate is length·F: 20 mm at F2 gives 40 mm/min, which
  // is half a minute.
  auto addLine = [&](const TVec3& to, bool rapid, double rateBase) {
    TVec3 from = plan.Moves.empty() ? state.Position : plan.Moves.back().Target;
    double length =
        std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                  (to[2] - from[2]) * (to[2] - from[2]));
    double rate = rateBase;
    if (!rapid && inverseTime && !plan.Jog) rate = length * blockF;
    plan.Moves.push_back({to, rate, rapid});
  };

  // G28/G30 makes a rapid to the intermediate target when axis words were given, then a rapid to
  // the stored position, and the position ends there.
  if (nonModal == NonModal::GoHome0 || nonModal == NonModal::GoHome1) {
    if (axisCommand) addLine(target, true, 0);
    addLine(homePos, true, 0);
    next.Position = homePos;
  } else if (axisCommand == 2 && motion != 80) {
    if (motion == 0 || motion == 1) {
      addLine(target, motion == 0, feed);
    } else if (motion >= 382) {
      addLine(target, false, feed);
      // The move is planned as a feed move and flagged as a probe with its 382..385 mode.
      plan.Probe = motion;
    } else {
      const TVec3 from = state.Position;
      // The centre is the start plus the offsets, and r0,r1 is the radius vector from the centre
      // to the start.
      const double center0 = from[size_t(axis0)] + arcOffset[size_t(axis0)];
      const double center1 = from[size_t(axis1)] + arcOffset[size_t(axis1)];
      double r0 = -arcOffset[size_t(axis0)];
      double r1 = -arcOffset[size_t(axis1)];
      const double rt0 = target[size_t(axis0)] - center0;
      const double rt1 = target[size_t(axis1)] - center1;
      // The angle from the start vector to the end vector, from the cross and dot products, in
      // (-π, π].
      double travel = std::atan2(r0 * rt1 - r1 * rt0, r0 * rt0 + r1 * rt1);
      constexpr double kEps = 5e-7;
      if (motion == 2) {
        // G2 turns negative and G3 positive. An end that meets the start within kEps makes a full
        // circle.
        if (travel >= -kEps) travel -= 2 * M_PI;
      } else {
        if (travel <= kEps) travel += 2 * M_PI;
      }
      const double tolerance = settings.Value(12);
      // Each chord's middle stays within tolerance of the arc. Example: a quarter turn at r=10
      // with tolerance 0.002 gives 7.854/0.19999 ≈ 39.3, so 39 segments.
      const int segments = int(std::floor(std::fabs(0.5 * travel * arcRadius) /
                                          std::sqrt(tolerance * (2 * arcRadius - tolerance))));
      // Inverse time: the whole arc takes 1/F minutes.
      double rate = feed;
      // In inverse time the whole arc, with any linear travel, takes 1/F minutes.
      if (inverseTime) {
        const double arcLength =
            std::hypot(travel * arcRadius, target[size_t(axisLinear)] - from[size_t(axisLinear)]);
        rate = arcLength * blockF;
      }
      TVec3 point = from;
      if (segments > 1) {
        const double theta = travel / segments;
        const double linear = (target[size_t(axisLinear)] - from[size_t(axisLinear)]) / segments;
        // The radius vector turns by a small-angle rotation, set right by an
        // exact one every kArcCorrection segments, as the firmware does it.
        double cosT = 2.0 - theta * theta;
        // With the halving below, cosT = 1 - θ²/2 and sinT = θ - θ³/6: the first terms of the
        // series for cos and sin.
        const double sinT = theta * 0.16666667 * (cosT + 4.0);
        cosT *= 0.5;
        plan.Moves.reserve(size_t(segments));
        int count = 0;
        for (int i = 1; i < segments; ++i) {
          // Twelve cheap rotations are made before the exact correction below.
          if (count < kArcCorrection) {
            const double turned = r0 * sinT + r1 * cosT;
            r0 = r0 * cosT - r1 * sinT;
            r1 = turned;
            ++count;
          } else {
            // The exact radius vector at angle i·θ from the start, which removes the error built
            // up by the approximate rotations.
            const double c = std::cos(i * theta), sn = std::sin(i * theta);
            r0 = -arcOffset[size_t(axis0)] * c + arcOffset[size_t(axis1)] * sn;
            r1 = -arcOffset[size_t(axis0)] * sn - arcOffset[size_t(axis1)] * c;
            count = 0;
          }
          point[size_t(axis0)] = center0 + r0;
          point[size_t(axis1)] = center1 + r1;
          // The helix's linear axis advances evenly per segment.
          point[size_t(axisLinear)] += linear;
          plan.Moves.push_back({point, rate, false});
        }
      }
      // The last segment ends exactly on the target, whatever error the rotations left.
      plan.Moves.push_back({target, rate, false});
    }
    next.Position = target;
  }
  if (!(commandWords & mFlow)) programFlow = 0;
  plan.ProgramFlow = programFlow;
  if (plan.Jog) {
    // A jog leaves the parser's modes alone; only the position follows.
    TVec3 position = next.Position;
    // A jog keeps the old modes and only the position follows the move.
    next = state;
    next.Position = position;
  }
  return kOk;
}

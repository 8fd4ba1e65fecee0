/*
 * Follows a G-code program line by line the way the controller would, keeping the modal state, the
 * tool's place in the Z–X drawing frame, and which of the two axes are known. Step parses a line
 * into words and hands them to Apply. Apply gathers the line into a copy of the state and commits
 * it only once every check has passed, so a refused line changes no mode or offset. Only lines
 * that leave the tool at an unknown place clear the known flags. Accepted moves come back in
 * motion, arcs in the Z–X plane with their centre, and widen MaxX.
 */
#include "gcodeinterpreter.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "toolnumber.h"

namespace {

constexpr double MmPerInch = 25.4;

// What the line asks of the controller besides modes.
enum class TNonModal { None, Dwell, AxesNotMoves, SetG92, ResetG92, LeavesPlace };

}  // namespace

TGCodeInterpreter::TResult TGCodeInterpreter::Step(std::string_view text, qsizetype index,
                                                   TLineMotion& motion) {
  // Cleared first, so a skipped line or a line that does not move returns an empty motion.
  motion = TLineMotion{};
  if (!Words.Parse(text)) return TResult::Skipped;
  // A line with no words is accepted and changes nothing.
  if (Words.Count == 0) return TResult::Interpreted;
  return Apply(Words, index, motion);
}

TGCodeInterpreter::TResult TGCodeInterpreter::Apply(const TGCodeWords& words, qsizetype index,
                                                    TLineMotion& motion) {
  // All changes go to this copy; State is only replaced once the line is accepted.
  TGCodeModalState next = State;
  TNonModal nonModal = TNonModal::None;
  // Kept apart from next because a change must go through ChangeCoordSystem, which also moves the
  // shift.
  int coordSystem = State.CoordSystem;
  bool programEnd = false;
  bool hasZ = false, hasX = false, hasI = false, hasK = false, hasR = false, hasF = false;
  double z = 0, x = 0, i = 0, k = 0, r = 0, f = 0;

  for (size_t w = 0; w < words.Count; ++w) {
    const double value = words.Words[w].Value;
    switch (words.Words[w].Letter) {
      case 'G':
        // The cases are the code in tenths, so G38.2 is 382 and G92.1 is 921.
        switch (CodeTenths(value)) {
          case 0:
            next.Motion = 0;
            break;
          case 10:
            next.Motion = 1;
            break;
          case 20:
            next.Motion = 2;
            break;
          case 30:
            next.Motion = 3;
            break;
          case 800:
            next.Motion = 80;
            break;
          case 40:
            nonModal = TNonModal::Dwell;
            break;
          case 100:  // work offsets set from the program
          case 281:
          case 301:
          case 431:  // tool length offset
            nonModal = TNonModal::AxesNotMoves;
            break;
          case 170:
            next.Plane = 17;
            break;
          case 180:
            next.Plane = 18;
            break;
          case 190:
            next.Plane = 19;
            break;
          case 200:
            next.Inches = true;
            break;
          case 210:
            next.Inches = false;
            break;
          case 280:  // to a stored place
          case 300:
          case 530:  // machine coordinates
          case 382:  // probing: ends where the probe touches
          case 383:
          case 384:
          case 385:
            nonModal = TNonModal::LeavesPlace;
            break;
          // Codes accepted here have no effect on the Z–X path.
          case 400:
          case 490:
          case 610:
          case 911:
          case 930:
          case 940:
            break;
          case 540:
            coordSystem = 54;
            break;
          case 550:
            coordSystem = 55;
            break;
          case 560:
            coordSystem = 56;
            break;
          case 570:
            coordSystem = 57;
            break;
          case 580:
            coordSystem = 58;
            break;
          case 590:
            coordSystem = 59;
            break;
          case 900:
            next.Incremental = false;
            break;
          case 910:
            next.Incremental = true;
            break;
          case 920:
            nonModal = TNonModal::SetG92;
            break;
          case 921:
            nonModal = TNonModal::ResetG92;
            break;
          default:
            // A single unknown G code refuses the whole line.
            return TResult::Skipped;  // not a code of this controller
        }
        break;
      case 'M':
        switch (CodeTenths(value)) {
          case 20:
          case 300:
            programEnd = true;
            break;
          case 30:
            next.Spindle = 3;
            break;
          case 40:
            next.Spindle = 4;
            break;
          case 50:
            next.Spindle = 5;
            break;
          case 70:
            next.Mist = true;
            break;
          case 80:
            next.Flood = true;
            break;
          case 90:
            next.Flood = next.Mist = false;
            break;
          // Other M codes are accepted without effect.
          default:
            break;
        }
        break;
      case 'F':
        hasF = true, f = value;
        break;
      case 'S':
        next.SpindleSpeed = value;
        break;
      case 'X':
        hasX = true, x = value;
        break;
      case 'Z':
        hasZ = true, z = value;
        break;
      case 'I':
        hasI = true, i = value;
        break;
      case 'K':
        hasK = true, k = value;
        break;
      case 'R':
        hasR = true, r = value;
        break;
      // These words are accepted but play no part in the Z–X path.
      case 'Y':
      case 'J':
      case 'T':
      case 'P':
      case 'L':
      case 'N':
        break;
      default:
        return TResult::Skipped;  // a word the controller does not know
    }
  }

  // The line's own G20 or G21 already applies to its values: "G20 X1" gives 25.4 mm.
  const double unit = next.Inches ? MmPerInch : 1;
  // The feed is kept in millimetres whatever the unit.
  if (hasF) next.Feed = f * unit;
  if (nonModal == TNonModal::LeavesPlace) {
    // After these moves the tool's place is unknown, so later arcs are refused until an absolute Z
    // and X are given.
    ZKnown = XKnown = false;
    AfterArc = false;
    return TResult::Skipped;
  }
  const bool axes = hasZ || hasX;
  // G10, G28.1, G30.1, G43.1 and G92 carry axis words without moving the tool.
  const bool moves = axes && nonModal != TNonModal::AxesNotMoves && nonModal != TNonModal::SetG92;
  if (moves && next.Motion == 80) return TResult::Skipped;  // the controller refuses axes here
  // The controller refuses a feed move before any feed was given.
  if (moves && next.Motion != 0 && next.Feed <= 0) return TResult::Skipped;

  // Where the move goes, in work coordinates and then in the drawing frame.
  TPathPoint work = ToWork(Place);
  // Working copies of the known flags; they are committed only when the move is taken.
  bool zKnown = ZKnown, xKnown = XKnown;
  if (moves) {
    if (hasZ) {
      work.Z = next.Incremental ? work.Z + z * unit : z * unit;
      // An absolute value makes the axis known; an incremental move from an unknown place leaves
      // it unknown.
      zKnown = zKnown || !next.Incremental;
    }
    if (hasX) {
      work.X = next.Incremental ? work.X + x * unit : x * unit;
      xKnown = xKnown || !next.Incremental;
    }
  }

  TPathPoint centre;
  // Only arcs in G18 (the Z–X plane) become arcs; a G2 or G3 in another plane is drawn as a
  // straight feed move.
  const bool arc = moves && (next.Motion == 2 || next.Motion == 3) && next.Plane == 18;
  if (arc) {
    // Uses the flags from before this line, since the arc's start must be known.
    if (!ZKnown || !XKnown) return TResult::Skipped;  // an arc needs its start
    const TPathPoint start = ToWork(Place);
    const double dz = work.Z - start.Z, dx = work.X - start.X;
    double offsetZ = 0, offsetX = 0;
    if (hasR) {
      if (dz == 0 && dx == 0) return TResult::Skipped;
      double radius = r * unit;
      // Example: start (0,0), end dz 0, dx 10. With R5, h is 100 - 100 = 0 and the centre is the
      // chord's middle, (0,5). With R10, h is sqrt(300)/10 ≈ 1.732, negated for G2, giving offsets
      // (8.66, 5). A negative R flips the centre to the other side.
      double h = 4 * radius * radius - dz * dz - dx * dx;
      // A radius shorter than half the chord gives no circle.
      if (h < 0) return TResult::Skipped;
      h = -std::sqrt(h) / std::hypot(dz, dx);
      if (next.Motion == 3) h = -h;
      if (radius < 0) h = -h;
      offsetZ = 0.5 * (dz - dx * h);
      offsetX = 0.5 * (dx + dz * h);
    } else {
      if (!hasI && !hasK) return TResult::Skipped;
      offsetZ = k * unit;
      offsetX = i * unit;
      const double radius = std::hypot(offsetZ, offsetX);
      const double deltaR = std::fabs(std::hypot(dz - offsetZ, dx - offsetX) - radius);
      // The end must lie on the circle within 0.005, or else within both 0.5 and 0.1% of the
      // radius. A miss of 0.08 passes at radius 100 (limit 0.1) but fails at radius 10 (limit
      // 0.01).
      if (deltaR > 0.005 && (deltaR > 0.5 || deltaR > 0.001 * radius)) return TResult::Skipped;
    }
    // The centre is in work coordinates; it is moved into the drawing frame below.
    centre = {start.Z + offsetZ, start.X + offsetX};
  }

  // The line is taken: its modes come into force.
  const TPathPoint from = Place;
  // True only when both axes were known before this line.
  const bool fromKnown = ZKnown && XKnown;
  if (words.ToolLine) {
    int tool = -1;
    try {
      // An unreadable tool number refuses the whole line before anything is committed.
      tool = ToolNumber(
          QString::fromLatin1(words.CleanedText().data(), qsizetype(words.CleanedText().size())));
    } catch (const TConversionError&) {
      return TResult::Skipped;
    }
    next.ToolLine = index;
    next.Tool = tool;
  }
  // From here on the line is accepted, and its modes and offsets take effect.
  State = next;
  if (coordSystem != State.CoordSystem) ChangeCoordSystem(coordSystem);
  if (nonModal == TNonModal::SetG92) {
    // The tool's present place takes the given coordinates.
    if (hasZ) G92Z = Place.Z - ShiftZ - z * unit;
    if (hasX) G92X = Place.X - ShiftX - x * unit;
  } else if (nonModal == TNonModal::ResetG92) {
    G92Z = G92X = 0;
  }

  if (moves) {
    // Drawing frame = work coordinates + coordinate-system shift + G92 offset.
    const TPathPoint to{work.Z + ShiftZ + G92Z, work.X + ShiftX + G92X};
    ZKnown = zKnown;
    XKnown = xKnown;
    Place = to;
    motion.From = from;
    motion.To = to;
    motion.FromKnown = fromKnown;
    if (arc) {
      motion.Kind = State.Motion == 2 ? TPathMove::ArcCW : TPathMove::ArcCCW;
      motion.Centre = {centre.Z + ShiftZ + G92Z, centre.X + ShiftX + G92X};
    } else {
      motion.Kind = State.Motion == 0 ? TPathMove::Rapid : TPathMove::Feed;
    }
    AfterArc = arc;
    // MaxX only grows from moves whose X is known. An arc with a known start uses the top of its
    // bounds, and a straight move uses its higher end.
    if (XKnown) {
      double top = to.X;
      if (arc && fromKnown) {
        double minZ, maxZ, minX;
        TPathArc{from, to, motion.Centre, motion.Kind == TPathMove::ArcCW}.Bounds(minZ, maxZ, minX,
                                                                                  top);
      } else if (fromKnown) {
        top = std::max(top, from.X);
      }
      MaxX = MaxXKnown ? std::max(MaxX, top) : top;
      MaxXKnown = true;
    }
  }

  if (programEnd) {
    // The controller's modes at a program end.
    State.Motion = 1;
    State.Plane = 17;
    State.Incremental = false;
    State.Spindle = 5;
    State.Flood = State.Mist = false;
    if (State.CoordSystem != 54) ChangeCoordSystem(54);
  }
  return TResult::Interpreted;
}

void TGCodeInterpreter::ChangeCoordSystem(int system) {
  // Indexes 0 to 5 stand for G54 to G59.
  const size_t from = size_t(State.CoordSystem - 54), to = size_t(system - 54);
  // Example: G54 offset Z -100 and G55 offset Z -80 add 20 to ShiftZ. If either offset is unknown,
  // the shift stays as it is.
  if (CoordOffsetKnown[from] && CoordOffsetKnown[to]) {
    ShiftZ += CoordOffsets[to].Z - CoordOffsets[from].Z;
    ShiftX += CoordOffsets[to].X - CoordOffsets[from].X;
  }
  State.CoordSystem = system;
}

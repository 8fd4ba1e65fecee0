#pragma once

#include <QtGlobal>
#include <array>
#include <string_view>

#include "gcodewords.h"
#include "patharc.h"
#include "textutil.h"

// The modes a program has set at a point of the program, in the words the
// controller uses. Lengths are kept in millimetres whatever the units.
struct TGCodeModalState {
  bool Inches = false;       // G20 (else G21)
  bool Incremental = false;  // G91 (else G90)
  int Plane = 17;            // 17, 18 or 19
  int CoordSystem = 54;      // 54 to 59
  int Motion = 0;            // 0, 1, 2, 3 or 80
  double Feed = 0;           // mm/min; 0 while no F was given
  int Spindle = 5;           // 3 clockwise, 4 counter-clockwise, 5 off
  double SpindleSpeed = 0;   // as programmed
  bool Flood = false;        // M8
  bool Mist = false;         // M7
  qsizetype ToolLine = -1;   // index of the last tool line, -1 before the first
  int Tool = -1;             // its tool number, -1 before the first
};

// What one line makes the tool do in the lathe's plane.
enum class TPathMove : quint8 { None, Rapid, Feed, ArcCW, ArcCCW };

struct TLineMotion {
  TPathMove Kind = TPathMove::None;
  bool FromKnown = false;  // the tool's place before the move is known
  TPathPoint From, To, Centre;
};

// Follows a program line by line as the controller would run it from its
// power-up modes (G0 G17 G21 G90 G54 M5 M9), keeping the modes and the
// tool's place in the lathe's plane.
//
// Places are given in the drawing frame: the work coordinates of the system
// in force when the program starts. A move made in another system (G55 to
// G59) is shifted into that frame when both systems' offsets are known from
// the controller; otherwise it is drawn as if both had the same origin. A
// G92 in the program shifts the frame the same way; G92.1 removes it.
//
// The place is unknown until both axes have been given absolutely, and
// again after a move the program leaves to the controller (G28, G30, G53,
// probing), which is skipped and counted.
class TGCodeInterpreter {
 public:
  // Offsets of G54 to G59 in machine coordinates, when the controller told them.
  std::array<TAxisTriple, 6> CoordOffsets{};
  std::array<bool, 6> CoordOffsetKnown{};

  TGCodeModalState State;
  TPathPoint Place;  // drawing frame; meaningful where known
  bool ZKnown = false, XKnown = false;
  // Largest X the tool reached so far (drawing frame), arcs included.
  double MaxX = 0;
  bool MaxXKnown = false;
  // The last move was an arc, or a line with no move of its own followed one.
  bool AfterArc = false;

  enum class TResult { Interpreted, Skipped };
  // Follows one line (its text as in the file). A skipped line changes no
  // mode; motion tells what the line made the tool do.
  TResult Step(std::string_view text, qsizetype index, TLineMotion& motion);

  // Work coordinates of the system and G92 in force for a drawing-frame place.
  TPathPoint ToWork(const TPathPoint& frame) const {
    return {frame.Z - ShiftZ - G92Z, frame.X - ShiftX - G92X};
  }

 private:
  TResult Apply(const TGCodeWords& words, qsizetype index, TLineMotion& motion);
  void ChangeCoordSystem(int system);

  TGCodeWords Words;
  double ShiftZ = 0, ShiftX = 0;  // origin of the system in force, drawing frame
  double G92Z = 0, G92X = 0;      // the program's G92 on top of it
};

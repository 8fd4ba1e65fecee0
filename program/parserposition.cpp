#include "parserposition.h"

#include <cmath>

#include "gcodewords.h"

namespace {

constexpr double MmPerInch = 25.4;

int AxisOf(char letter) {
  switch (letter) {
    case 'X':
      return 0;
    case 'Y':
      return 1;
    case 'Z':
      return 2;
    default:
      return -1;
  }
}

// Units (G20/G21) and distance mode (G90/G91), as tenths of the G number.
bool TakeModes(int code, bool& inches, bool& incremental) {
  switch (code) {
    case 200:
    case 210:
      inches = code == 200;
      return true;
    case 900:
    case 910:
      incremental = code == 910;
      return true;
    default:
      return false;
  }
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

void TParserPosition::Forget() {
  AxisKnown = {};
}

void TParserPosition::Anchor(const TAxisTriple& work) {
  const std::array<double, 3> at{work.X, work.Y, work.Z};
  for (size_t axis = 0; axis < 3; ++axis) {
    if (AxisKnown[axis]) continue;  // an absolute move since tells it exactly
    AxisWork[axis] = at[axis];
    AxisKnown[axis] = true;
  }
}

void TParserPosition::LineWritten(std::string_view line) {
  if (StartsWith(line, "$J=") || StartsWith(line, "$j=")) {
    Jog(line.substr(3));
  } else if (StartsWith(line, "$")) {
    // Homing and restoring the offsets move the parser's point; the other
    // "$" commands leave it.
    if (StartsWith(line, "$H") || StartsWith(line, "$h") || StartsWith(line, "$RST") ||
        StartsWith(line, "$rst"))
      Forget();
  } else {
    Line(line);
  }
}

// A jog's modes apply to that line only.
void TParserPosition::Jog(std::string_view text) {
  TGCodeWords words;
  if (!words.Parse(text)) {
    Forget();
    return;
  }
  bool inches = Inches, incremental = Incremental;
  for (size_t i = 0; i < words.Count; ++i) {
    if (words.Words[i].Letter != 'G') continue;
    // Anything else a jog may carry is G53: machine coordinates.
    if (!TakeModes(CodeTenths(words.Words[i].Value), inches, incremental)) {
      Forget();
      return;
    }
  }
  const double unit = inches ? MmPerInch : 1;
  for (size_t i = 0; i < words.Count; ++i) {
    const int axis = AxisOf(words.Words[i].Letter);
    if (axis < 0) continue;
    const double value = words.Words[i].Value * unit;
    AxisWork[size_t(axis)] = incremental ? AxisWork[size_t(axis)] + value : value;
    if (!incremental) AxisKnown[size_t(axis)] = true;
  }
}

void TParserPosition::Line(std::string_view text) {
  TGCodeWords words;
  if (!words.Parse(text)) {
    Forget();
    return;
  }
  bool inches = Inches, incremental = Incremental, setOffset = false, programEnd = false;
  int motion = Motion;
  for (size_t i = 0; i < words.Count; ++i) {
    const TGCodeWords::TWord& word = words.Words[i];
    if (word.Letter == 'M') {
      const int code = CodeTenths(word.Value);
      programEnd = programEnd || code == 20 || code == 300;
      continue;
    }
    if (word.Letter != 'G') continue;
    const int code = CodeTenths(word.Value);
    if (TakeModes(code, inches, incremental)) continue;
    switch (code) {
      case 0:
      case 10:
      case 20:
      case 30:
        motion = code / 10;
        break;
      case 800:
        motion = -1;
        break;
      case 920:
        setOffset = true;
        break;
      case 540:
      case 550:
      case 560:
      case 570:
      case 580:
      case 590:
        // The system in force selected again (a run from a line restores
        // G54) moves nothing; another one is a change of coordinates.
        if (code == System) break;
        System = code;
        Forget();
        Inches = inches;
        Incremental = incremental;
        Motion = motion;
        return;
      case 40:
      case 281:  // stores the present place, moves nothing
      case 301:
      case 170:
      case 180:
      case 190:
      case 400:
      case 610:
      case 901:
      case 911:
      case 930:
      case 940:
        break;
      default:
        // A stored place, machine coordinates, probing, offsets set from
        // the program, another coordinate system, a tool length offset.
        Forget();
        Inches = inches;
        Incremental = incremental;
        Motion = code >= 382 && code <= 385 ? -1 : motion;
        return;
    }
  }
  const double unit = inches ? MmPerInch : 1;
  for (size_t i = 0; i < words.Count; ++i) {
    const int axis = AxisOf(words.Words[i].Letter);
    if (axis < 0) continue;
    const double value = words.Words[i].Value * unit;
    const size_t a = size_t(axis);
    if (setOffset) {
      AxisWork[a] = value;  // the present point takes these coordinates
      AxisKnown[a] = true;
    } else if (motion >= 0) {
      AxisWork[a] = incremental ? AxisWork[a] + value : value;
      if (!incremental) AxisKnown[a] = true;
    }
  }
  Inches = inches;
  Incremental = incremental;
  Motion = motion;
  if (programEnd) {
    Incremental = false;
    Motion = 1;
  }
}

TAxisTriple TParserPosition::WorkPosition(const TAxisTriple& reported,
                                          const TAxisTriple& stepsPerMm) const {
  const std::array<double, 3> shown{reported.X, reported.Y, reported.Z};
  const std::array<double, 3> steps{stepsPerMm.X, stepsPerMm.Y, stepsPerMm.Z};
  std::array<double, 3> result = shown;
  for (size_t a = 0; a < 3; ++a)
    if (Matches(a, shown[a], steps[a])) result[a] = AxisWork[a];
  return {result[0], result[1], result[2]};
}

bool TParserPosition::Matches(size_t axis, double reported, double stepsPerMm) const {
  if (!AxisKnown[axis]) return false;
  const double halfStep = stepsPerMm > 0 ? 0.5 / stepsPerMm : 0.002;
  return std::fabs(AxisWork[axis] - reported) <= halfStep + 0.0005 + 1e-9;
}

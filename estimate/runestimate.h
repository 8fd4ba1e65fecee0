#pragma once

#include <QtGlobal>
#include <algorithm>
#include <vector>

// The machine time of a program as the controller will run it, line by line.
// Times are seconds of machine time from the start of the run; the
// operator's time (tool changes, M0 pauses) is not in them but counted apart.
class TRunEstimate {
 public:
  TRunEstimate() = default;
  explicit TRunEstimate(qsizetype lines) : m_answered(size_t(lines), 0), m_done(size_t(lines), 0) {}

  qsizetype LineCount() const { return qsizetype(m_answered.size()); }
  bool Empty() const { return m_answered.empty(); }

  double Total = 0;     // the program from start to the machine at rest after its last line
  double Dwells = 0;    // of it: G4 dwells
  int MotionStops = 0;  // lines that wait for the motion to end (spindle, coolant, offsets, dwells)
  int ToolChanges = 0;  // tool lines: the machine stops, the operator works
  int Pauses = 0;       // M0 and M1: the operator resumes
  qsizetype ArcChords = 0;  // straight blocks the arcs were cut into

  // When the controller answers the line: its moves have all entered the
  // planner (0 for a line before any motion).
  double AnsweredAt(qsizetype line) const { return At(m_answered, line); }
  // When the line's last move is done (lines without a move: when the
  // motion before them is done or they are answered, whichever is later).
  double DoneAt(qsizetype line) const { return At(m_done, line); }
  // Machine time still to come once the controller has answered this many lines.
  double LeftAfterAnswers(qsizetype answered) const {
    return answered <= 0 ? Total : std::max(0.0, Total - AnsweredAt(answered - 1));
  }
  // Machine time of a run from this line to the end.
  double FromLine(qsizetype line) const {
    return line <= 0 ? Total : std::max(0.0, Total - DoneAt(line - 1));
  }

  void SetAnswered(qsizetype line, double seconds) { Set(m_answered, line, seconds); }
  void SetDone(qsizetype line, double seconds) { Set(m_done, line, seconds); }
  // Every line's done time at least its answer and the line's before it.
  void FillDone();

 private:
  static double At(const std::vector<float>& times, qsizetype line) {
    if (times.empty() || line < 0) return 0;
    return times[size_t(std::min(line, qsizetype(times.size()) - 1))];
  }
  static void Set(std::vector<float>& times, qsizetype line, double seconds) {
    if (line >= 0 && line < qsizetype(times.size())) times[size_t(line)] = float(seconds);
  }

  // Single precision: a million lines in 8 MB, to a hundredth of a second
  // over a day.
  std::vector<float> m_answered, m_done;
};

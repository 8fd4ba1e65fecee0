#pragma once

#include <functional>
#include <string_view>

#include "gcodeinterpreter.h"
#include "plannermodel.h"
#include "plannersettings.h"
#include "runestimate.h"

// Works out a program's machine time: follows its lines with the path
// interpreter, cuts arcs into chords and runs the moves through the planner
// model. A line that waits for the motion to end (spindle, coolant, a dwell,
// an offset, a tool change, a pause, the program's end) brings the machine
// to rest. Moves the interpreter leaves to the controller (G28, G30, G53,
// probing) take no time here.
class TRunEstimator {
 public:
  explicit TRunEstimator(const TPlannerSettings& settings);

  using TLineAt = std::function<std::string_view(qsizetype)>;
  // `lineAt(i)` gives the text of line i, for i from 0 to count - 1.
  TRunEstimate Estimate(qsizetype count, const TLineAt& lineAt);

  // The same in steps, for a long program on the user-interface thread:
  // Begin, then Continue until it answers true, then Take.
  void Begin(qsizetype count, TLineAt lineAt);
  // Follows up to `lines` more lines; true once the program is done.
  bool Continue(qsizetype lines);
  qsizetype LinesDone() const { return m_next; }
  TRunEstimate Take() { return std::move(m_estimate); }

 private:
  void Line(std::string_view text, qsizetype index);
  void Move(const TLineMotion& motion, qsizetype index);
  bool ModesWait(const TGCodeModalState& before, const TGCodeModalState& after) const;

  TPlannerSettings m_settings;
  TPlannerModel m_planner;
  TGCodeInterpreter m_interpreter;
  TRunEstimate m_estimate;
  TLineAt m_lineAt;
  qsizetype m_count = 0, m_next = 0;
};

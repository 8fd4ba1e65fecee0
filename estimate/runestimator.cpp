/*
 * Follows a program line by line through the interpreter, feeds its moves into the planner model
 * and records each line's answer and done times in the estimate. Begin resets the interpreter,
 * planner and estimate; Continue follows a batch of lines and, after the last one, runs the
 * planner to rest, sets Total and fills the done times; Take then hands the estimate over.
 */
#include "runestimator.h"

#include <algorithm>

#include "arcchords.h"
#include "linewaits.h"

TRunEstimator::TRunEstimator(const TPlannerSettings& settings)
    : m_settings(settings), m_planner(settings) {}

TRunEstimate TRunEstimator::Estimate(qsizetype count, const TLineAt& lineAt) {
  Begin(count, lineAt);
  Continue(count);
  return Take();
}

void TRunEstimator::Begin(qsizetype count, TLineAt lineAt) {
  m_estimate = TRunEstimate(count);
  m_interpreter = TGCodeInterpreter{};
  // The planner is rebuilt before its callback is set, because assigning a new model also replaces
  // OnBlockDone.
  m_planner = TPlannerModel(m_settings);
  m_planner.OnBlockDone = [this](qsizetype line, double seconds) {
    m_estimate.SetDone(line, seconds);
  };
  m_lineAt = std::move(lineAt);
  m_count = count;
  m_next = 0;
}

bool TRunEstimator::Continue(qsizetype lines) {
  const qsizetype end = std::min(m_count, m_next + std::max<qsizetype>(lines, 1));
  for (; m_next < end; ++m_next) Line(m_lineAt(m_next), m_next);
  if (m_next < m_count) return false;
  m_planner.RunToRest();
  m_estimate.Total = m_planner.Now();
  m_estimate.FillDone();
  return true;
}

// The controller waits for the motion to end before the spindle or the
// coolant changes, and before a new speed of a running spindle.
bool TRunEstimator::ModesWait(const TGCodeModalState& before, const TGCodeModalState& after) const {
  return before.Spindle != after.Spindle ||
         (before.SpindleSpeed != after.SpindleSpeed && before.Spindle != 5) ||
         before.Flood != after.Flood || before.Mist != after.Mist ||
         before.CoordSystem != after.CoordSystem;
}

void TRunEstimator::Line(std::string_view text, qsizetype index) {
  const TGCodeModalState before = m_interpreter.State;
  TLineMotion motion;
  // A skipped line adds no move and no wait; it is answered at the current model time.
  if (m_interpreter.Step(text, index, motion) == TGCodeInterpreter::TResult::Skipped) {
    m_estimate.SetAnswered(index, m_planner.Now());
    return;
  }
  const TLineWaits waits = ReadLineWaits(text);
  const bool toolLine = m_interpreter.State.ToolLine == index;
  const bool waitBefore =
      waits.Sync || toolLine || waits.Pause || ModesWait(before, m_interpreter.State);
  // Any reason to wait runs the queued blocks to rest before this line's own moves enter the
  // planner.
  if (waitBefore) {
    m_planner.RunToRest();
    ++m_estimate.MotionStops;
    m_estimate.ToolChanges += toolLine;
    m_estimate.Pauses += waits.Pause;
    // A dwell's time passes at rest, after the earlier motion has ended.
    if (waits.DwellSeconds > 0) {
      m_planner.Wait(waits.DwellSeconds);
      m_estimate.Dwells += waits.DwellSeconds;
    }
  }
  Move(motion, index);
  // A program end waits for its own moves too, so its answer time includes them.
  if (waits.End) m_planner.RunToRest();
  m_estimate.SetAnswered(index, m_planner.Now());
}

void TRunEstimator::Move(const TLineMotion& motion, qsizetype index) {
  // The feed is read after Step, so a feed word on this same line already applies.
  const double feed = m_interpreter.State.Feed;
  switch (motion.Kind) {
    case TPathMove::None:
      return;
    case TPathMove::Rapid:
    case TPathMove::Feed:
      m_planner.AddMove(motion.To.Z, motion.To.X, feed, motion.Kind == TPathMove::Rapid, index);
      return;
    case TPathMove::ArcCW:
    case TPathMove::ArcCCW:
      CutArc({motion.From, motion.To, motion.Centre, motion.Kind == TPathMove::ArcCW},
             m_settings.ArcTolerance, [&](TPathPoint end) {
               ++m_estimate.ArcChords;
               m_planner.AddMove(end.Z, end.X, feed, false, index);
             });
      return;
  }
}

#pragma once

#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "gcodeline.h"
#include "plannersettings.h"
#include "runestimate.h"

class TCNC;
class TRunEstimator;

// The controller's planner settings as the link read them ($$, and the
// planner blocks of "[OPT:V,15,128]"); the stock value where one is unknown.
TPlannerSettings PlannerSettingsOf(const TCNC& cnc);

// A span of seconds as "h:mm:ss" (hours not limited to a day); "-:--:--"
// when unknown (negative).
QString DurationText(double seconds);

// How long the loaded program takes on the controller and, during a run,
// how long is left: the model's time of the lines not yet answered,
// stretched by the pace the run has kept to the model lately (the feed
// override shows in it; a hold or a tool change is not running time, so
// the end moves on while they last).
class TRunTiming {
 public:
  TRunTiming();
  ~TRunTiming();

  // ---- The program's estimate
  // Works the estimate out again for these lines and settings, in steps of
  // the event loop; the lines are read through the reference until then.
  void Restart(const std::vector<TGCodeLine>& lines, const TPlannerSettings& settings);
  bool Ready() const { return !m_estimator && !m_estimate.Empty(); }
  const TRunEstimate& Estimate() const { return m_estimate; }
  const TPlannerSettings& Settings() const { return m_settings; }
  // The estimate became ready.
  std::function<void()> OnReady;
  static constexpr qsizetype LinesPerStep = 20000;
  // For the question before a run from a line: "Machine time from here
  // h:mm:ss of h:mm:ss", and the tool changes it does not count; empty
  // while the estimate is not ready.
  QString FromLineText(qsizetype line) const;

  // ---- A run
  void Begin(qsizetype firstLine, qint64 nowMs);
  // A line of the run was answered (it entered the controller's planner).
  void Answered(qsizetype line, qint64 nowMs);
  // Held or at a tool change: the time does not count as running.
  void SetPaused(bool paused, qint64 nowMs);
  // The finished run's machine was seen at rest.
  void Stood() { m_stood = true; }
  // A run of the loaded program was begun (and is timed, or was).
  bool RunTimed() const { return m_running; }
  // Another program: nothing of the last run is shown for it.
  void ForgetRun() {
    m_running = false;
    m_answered = 0;
  }
  bool HasStood() const { return m_stood; }
  qsizetype LinesAnswered() const { return m_answered; }
  // Seconds the run still takes; negative when unknown (no run, no estimate).
  double SecondsLeft(qint64 nowMs) const;
  // Running time per model time over the recent part of the run (1 at first).
  double Pace() const;

 private:
  void Step();
  double RunningSeconds(qint64 nowMs) const;

  TPlannerSettings m_settings;
  TRunEstimate m_estimate;
  std::unique_ptr<TRunEstimator> m_estimator;
  QTimer m_steps;

  bool m_running = false, m_stood = false;
  qsizetype m_answered = 0, m_lastLine = -1, m_firstLine = 0;
  qint64 m_startMs = 0, m_pausedMs = 0, m_pausedSince = -1;
  double m_lastAnswerRunning = 0;  // running seconds at the last answer
  struct TSample {
    double Model, Running;  // seconds since the run began
  };
  std::deque<TSample> m_samples;
};

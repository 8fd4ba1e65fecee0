/*
 * Reads the planner settings from the link and estimates the program in timer-driven batches. It
 * times a run through Begin, Answered and SetPaused, and SecondsLeft scales the model time left by
 * Pace.
 */
#include "runtiming.h"

#include <algorithm>

#include "cnc.h"
#include "runestimator.h"

namespace {
// The pace is measured over this much model time, so that a changed
// override shows within minutes; below the shortest span it is taken as 1.
constexpr double kPaceWindowSeconds = 120;
constexpr double kPaceShortestSeconds = 5;

// Falls back to the stock value when the setting is missing, not numeric, zero or negative.
double SettingOr(const TCNC& cnc, const char* number, double stock) {
  bool ok = false;
  const double value = cnc.GetSettingValue(QLatin1String(number)).toDouble(&ok);
  return ok && value > 0 ? value : stock;
}
}  // namespace

TPlannerSettings PlannerSettingsOf(const TCNC& cnc) {
  const TPlannerSettings stock;
  TPlannerSettings settings;
  settings.MaxRateX = SettingOr(cnc, "110", stock.MaxRateX);
  settings.MaxRateZ = SettingOr(cnc, "112", stock.MaxRateZ);
  settings.AccelerationX = SettingOr(cnc, "120", stock.AccelerationX);
  settings.AccelerationZ = SettingOr(cnc, "122", stock.AccelerationZ);
  settings.JunctionDeviation = SettingOr(cnc, "11", stock.JunctionDeviation);
  settings.ArcTolerance = SettingOr(cnc, "12", stock.ArcTolerance);
  settings.StepsPerMmX = SettingOr(cnc, "100", stock.StepsPerMmX);
  settings.StepsPerMmZ = SettingOr(cnc, "102", stock.StepsPerMmZ);
  if (cnc.OptionsKnown()) {
    bool ok = false;
    // The planner block count is the second comma-separated field, 15 in "V,15,128"; a missing or
    // non-positive count keeps the stock value.
    const int blocks = cnc.Options.section(u',', 1, 1).toInt(&ok);
    if (ok && blocks > 0) settings.PlannerBlocks = blocks;
  }
  return settings;
}

QString DurationText(double seconds) {
  if (seconds < 0) return QStringLiteral("-:--:--");
  // Rounds to whole seconds: 3725.6 becomes 3726, shown as "1:02:06".
  const qint64 whole = qint64(seconds + 0.5);
  return QStringLiteral("%1:%2:%3")
      .arg(whole / 3600)
      .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

TRunTiming::TRunTiming() {
  // A zero interval runs one step on each pass of the event loop.
  m_steps.setInterval(0);
  QObject::connect(&m_steps, &QTimer::timeout, &m_steps, [this] { Step(); });
}

TRunTiming::~TRunTiming() = default;

void TRunTiming::Restart(const std::vector<TGCodeLine>& lines, const TPlannerSettings& settings) {
  m_settings = settings;
  m_estimate = TRunEstimate();
  m_estimator = std::make_unique<TRunEstimator>(settings);
  // Lines inserted or deleted meanwhile restart the estimate; until then
  // a line past the end reads as empty.
  m_estimator->Begin(qsizetype(lines.size()), [&lines](qsizetype i) {
    return size_t(i) < lines.size() ? std::string_view(lines[size_t(i)].Text) : std::string_view();
  });
  m_steps.start();
  Step();
}

QString TRunTiming::FromLineText(qsizetype line) const {
  if (!Ready()) return QString();
  QString text = QStringLiteral("Machine time from here %1 of %2")
                     .arg(DurationText(m_estimate.FromLine(line)), DurationText(m_estimate.Total));
  if (m_estimate.ToolChanges > 0)
    text +=
        m_estimate.ToolChanges == 1
            ? QStringLiteral(", without the program's tool change")
            : QStringLiteral(", without the program's %1 tool changes").arg(m_estimate.ToolChanges);
  return text;
}

void TRunTiming::Step() {
  if (!m_estimator) return;
  // Continue reports false while lines remain; only then is the result taken and the estimator
  // dropped, as Ready requires.
  if (!m_estimator->Continue(LinesPerStep)) return;
  m_steps.stop();
  m_estimate = m_estimator->Take();
  m_estimator.reset();
  if (OnReady) OnReady();
}

void TRunTiming::Begin(qsizetype firstLine, qint64 nowMs) {
  m_running = true;
  m_stood = false;
  m_answered = 0;
  m_firstLine = firstLine;
  m_lastLine = firstLine - 1;
  m_startMs = nowMs;
  m_pausedMs = 0;
  m_pausedSince = -1;
  m_lastAnswerRunning = 0;
  m_samples.clear();
}

double TRunTiming::RunningSeconds(qint64 nowMs) const {
  const qint64 paused = m_pausedMs + (m_pausedSince >= 0 ? nowMs - m_pausedSince : 0);
  return double(std::max<qint64>(0, nowMs - m_startMs - paused)) / 1000.0;
}

void TRunTiming::SetPaused(bool paused, qint64 nowMs) {
  // m_pausedSince of -1 means not paused; repeating the current state is ignored, so a pause is
  // never counted twice.
  if (!m_running || paused == (m_pausedSince >= 0)) return;
  if (paused) {
    m_pausedSince = nowMs;
  } else {
    m_pausedMs += nowMs - m_pausedSince;
    m_pausedSince = -1;
  }
}

void TRunTiming::Answered(qsizetype line, qint64 nowMs) {
  if (!m_running) return;
  ++m_answered;
  m_lastLine = std::max(m_lastLine, line);
  m_lastAnswerRunning = RunningSeconds(nowMs);
  if (!Ready()) return;
  // Model seconds from the run's first line to this answer, so a run begun mid-program starts near
  // zero.
  const double model = m_estimate.AnsweredAt(line) - m_estimate.DoneAt(m_firstLine - 1);
  m_samples.push_back({model, m_lastAnswerRunning});
  // Drops the oldest sample while the second-oldest is 120 model seconds or more behind; samples
  // at 0, 50 and 180 lose the 0.
  while (m_samples.size() > 2 && model - m_samples[1].Model >= kPaceWindowSeconds)
    m_samples.pop_front();
}

double TRunTiming::Pace() const {
  if (m_samples.size() < 2) return 1;
  const double model = m_samples.back().Model - m_samples.front().Model;
  if (model < kPaceShortestSeconds) return 1;
  // Running seconds per model second, clamped to 0.05–20: 300 s run over 200 model seconds gives
  // 1.5.
  return std::clamp((m_samples.back().Running - m_samples.front().Running) / model, 0.05, 20.0);
}

double TRunTiming::SecondsLeft(qint64 nowMs) const {
  if (!m_running || !Ready()) return -1;
  if (m_stood) return 0;
  // Before any answer the whole run from its first line is left; after one, what follows the
  // highest line answered.
  const double modelLeft = m_lastLine < m_firstLine ? m_estimate.FromLine(m_firstLine)
                                                    : m_estimate.LeftAfterAnswers(m_lastLine + 1);
  // Time since the last answer is taken off, floored at zero: 600 model seconds at pace 1.5, 30 s
  // after the last answer, leaves 870.
  return std::max(0.0, modelLeft * Pace() - (RunningSeconds(nowMs) - m_lastAnswerRunning));
}

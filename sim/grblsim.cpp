/*
 * Runs a simulated motion controller on a simulated clock that moves at m_timeFactor times real
 * time, driven either by a single-shot Qt timer or by a manual clock. The private implementation
 * wires its parts together through callbacks: the receiver, G-code reader, motion, accessories,
 * real-time handling and reports. Most public methods first call Step() to bring the simulation up
 * to the present, then act, then call Finish() to flush output and rearm the timer. Step() moves
 * from one due event to the next and runs a main-loop pass after each.
 */
#include "grblsim.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
// Passes in a row at one instant before time is pushed on regardless.
constexpr int kMaxStalledPasses = 1000;
}  // namespace

// The owner's callbacks are checked on every call, so the owner may leave any of them unset.
TImpl::TImpl(TGrblSim* owner, const TSimBuild& build)
    : m_owner(owner),
      m_build(build),
      m_reader(m_settings, TGcOptions{build.Mist, build.AcceptM6}),
      m_motion(m_settings, build.PlannerBlocks),
      m_accessories(m_settings, build.Mist),
      m_realtime(m_motion, m_accessories, m_reader, m_output, build.Mist),
      m_reports(m_settings) {
  m_output.OnOutput = [this](const QByteArray& bytes) {
    if (m_owner->OnOutput) m_owner->OnOutput(bytes);
  };
  // The reset byte is handled here and never queued; every other real-time byte waits in the
  // real-time part for the main loop to act on it.
  m_receiver.OnRealtime = [this](unsigned char byte) {
    // 0x18 acts at once, in the serial interrupt: real-time bytes of this
    // pass not yet acted on go with the reset.
    if (byte == rtReset)
      SoftReset();
    else
      m_realtime.Request(byte);
  };
  // Each complete line that arrives pumps the line queue at once instead of waiting for the next
  // timer pass.
  m_receiver.OnLineArrived = [this] { Pump(); };
  m_receiver.OnLog = [this](const QString& text) { Log(text); };
  m_receiver.OnLineTaken = [this](const char* line, qsizetype size) {
    if (m_owner->OnLineTaken) m_owner->OnLineTaken(line, size);
  };
  m_motion.OnHoldStopped = [this] { m_realtime.HoldStopped(); };
  m_motion.OnDone = [this] { MotionDone(); };
  m_accessories.OnChanged = [this] { m_reports.OverridesChanged(); };
  m_realtime.OnStatusRequest = [this] { ReportStatus(); };
  // A pausing line is only answered ok once its pause ends.
  m_realtime.OnPauseEnded = [this] {
    LineDone();
    Answer(TStatus::Ok);
  };
  m_realtime.OnSoftLimitStopped = [this] { RaiseAlarm(TAlarm::SoftLimit); };
  m_realtime.OnHomingDoor = [this] { Abort(TAlarm::HomingFailDoor); };
  m_realtime.OnOverridesChanged = [this] { m_reports.OverridesChanged(); };
  m_elapsed.start();
  // The timer fires once per deadline; Finish() inside the handler computes and arms the next one.
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.callOnTimeout([this] {
    Step();
    Finish();
  });
}

// Real time is in milliseconds: nanoseconds divided by 1e6, or the manual counter when that clock
// is in use.
double TImpl::ClockReal() const {
  return m_manualClock ? m_manualNow : double(m_elapsed.nsecsElapsed()) / 1e6;
}

void TImpl::Log(const QString& text) {
  if (m_owner->OnLog)
    m_owner->OnLog(text);
  else
    std::fprintf(stderr, "velmora-sim: %s\n", qPrintable(text));
}

// Output goes out before the port is dropped, so bytes written before the drop still reach the
// owner.
void TImpl::Flush() {
  m_output.Flush();
  if (m_pendingDrop) {
    m_pendingDrop = false;
    Log(QStringLiteral("fault: dropping the port after line %1").arg(m_faults.DropLine));
    if (m_owner->OnDropPort) m_owner->OnDropPort();
  }
}

// Stepping first means received bytes are stamped after the simulation has caught up to now.
void TImpl::Feed(const char* data, qsizetype size) {
  Step();
  m_receiver.Receive(data, size, NowReal());
  MainLoopPass();
}

// Brings the simulation up to the clock, from one thing that happens by
// itself to the next (a block ends, a hold comes to rest, a dwell or a
// line's work is over), with a pass of the main loop after each, as the
// firmware's loop runs between them.
void TImpl::Step() {
  // Callbacks fired while advancing may call Step() again; this flag turns such nested calls into
  // no-ops.
  if (m_inStep) return;
  m_inStep = true;
  const double clock = ClockReal();
  const double realStart = m_lastReal, simStart = m_simNow;
  // Simulated time is in seconds and real time in ms; for example, 500 ms elapsed at factor 2
  // gives simEnd = simStart + 1.0 s.
  const double simEnd = simStart + std::max(0.0, clock - realStart) * m_timeFactor / 1000.0;
  MainLoopPass();
  int stalled = 0;
  for (;;) {
    const double next = NextEvent();
    // No event (-1), or one past simEnd, stops at simEnd; an event already overdue is clamped to
    // now.
    double until = next < 0 || next > simEnd ? simEnd : std::max(next, m_simNow);
    // Counts passes that did not move time forward; any advance resets the count.
    stalled = until > m_simNow ? 0 : stalled + 1;
    if (stalled > kMaxStalledPasses) until = simEnd;  // never hang on an event that stays due
    AdvanceTo(until, realStart, simStart);
    MainLoopPass();
    if (until >= simEnd) break;
  }
  // The max keeps real time from going backwards if the clock reads earlier than realStart.
  m_lastReal = std::max(m_lastReal, clock);
  m_inStep = false;
}

// Real time is recomputed from the simulated span rather than accumulated, so rounding errors do
// not build up across many steps. The real-time part sees the step first, and motion advances by
// the seconds it returns.
void TImpl::AdvanceTo(double simUntil, double realStart, double simStart) {
  double seconds = simUntil - m_simNow;
  m_simNow = simUntil;
  m_lastReal = realStart + (simUntil - simStart) * 1000.0 / m_timeFactor;
  m_motion.Advance(m_realtime.AdvanceRestore(m_simNow, seconds));
}

void TImpl::Finish() {
  Flush();
  Schedule();
}

// Returns the earliest due event in simulated seconds, or -1 if none is due. The line-work
// deadline is held in real ms and is converted using the time factor; a dwell does not count down
// while the real-time part is suspended.
double TImpl::NextEvent() {
  double best = -1;
  auto consider = [&best](double t) {
    if (best < 0 || t < best) best = t;
  };
  if (m_wait == TWait::Work)
    consider(m_simNow + std::max(0.0, m_workUntil - m_lastReal) * m_timeFactor / 1000.0);
  if (m_wait == TWait::Dwell && !m_realtime.Suspended()) consider(m_dwellUntil);
  const double restore = m_realtime.NextEvent();
  if (restore >= 0) consider(restore);
  const double motion = m_motion.TimeToEvent();
  if (motion >= 0) consider(m_simNow + motion);
  return best;
}

// The inverse mapping: the next event as a real-time deadline in ms, or -1 if none.
double TImpl::NextDeadline() {
  const double next = NextEvent();
  if (next < 0) return -1;
  return m_lastReal + std::max(0.0, next - m_simNow) * 1000.0 / m_timeFactor;
}

void TImpl::Schedule() {
  if (m_manualClock) return;
  const double deadline = NextDeadline();
  if (deadline < 0) {
    m_timer.stop();
    return;
  }
  const double wait = deadline - ClockReal();
  // The wait is rounded up to whole ms so the timer never fires before the event is due; a
  // deadline already past fires at once.
  m_timer.start(wait <= 0 ? 0 : int(std::ceil(wait)));
}

void TImpl::AdvanceManual(double ms) {
  m_manualNow += ms;
  Step();
  Finish();
}

// ---------------------------------------------------------------- TGrblSim

TGrblSim::TGrblSim(const TSimBuild& build) : d(std::make_unique<TImpl>(this, build)) {
  // Anything Reinitialize() queued for output is discarded before any output is sent.
  d->Reinitialize();
  d->m_output.Clear();
  // With homing enabled the machine starts locked in Alarm until it is homed.
  if (d->m_settings.HomingEnabled()) d->m_realtime.SetState(TMachineState::Alarm);
}

TGrblSim::~TGrblSim() = default;

void TGrblSim::Feed(const char* data, qsizetype size) {
  d->m_bytesFed += size;
  d->Feed(data, size);
  d->Finish();
}

void TGrblSim::PowerUp() {
  // Elapsed time is accounted up to now before the machine is put back to position zero.
  d->Step();
  d->m_portDropped = false;
  d->m_motion.SetPosition(TVec3{});
  d->m_realtime.SetState(d->m_settings.HomingEnabled() ? TMachineState::Alarm
                                                       : TMachineState::Idle);
  d->m_output.Clear();
  d->Reinitialize();
  d->Finish();
}

void TGrblSim::SetTimeFactor(double factor) {
  // Stepping before the change charges the elapsed real time at the old factor; a factor of zero
  // or below becomes 1.
  d->Step();
  d->m_timeFactor = factor > 0 ? factor : 1;
  d->Finish();
}
double TGrblSim::TimeFactor() const {
  return d->m_timeFactor;
}
void TGrblSim::SetLineWorkMs(double ms) {
  d->m_lineWorkMs = std::max(0.0, ms);
}
double TGrblSim::LineWorkMs() const {
  return d->m_lineWorkMs;
}

void TGrblSim::UseManualClock() {
  d->Step();
  d->m_manualClock = true;
  // Real time starts over at 0, so that runs repeat to the last digit.
  d->m_manualNow = d->m_lastReal = 0;
  // Both deadlines are moved to the new time origin of 0.
  d->m_freeAt = d->m_workUntil = 0;
  d->m_timer.stop();
}

double TGrblSim::SimulatedSeconds() const {
  // Const getters can still step, because constness does not carry through the unique_ptr to the
  // implementation.
  d->Step();
  return d->m_simNow;
}

void TGrblSim::Advance(double realMs) {
  // Does nothing unless the manual clock is in use.
  if (!d->m_manualClock) return;
  d->AdvanceManual(realMs);
}

void TGrblSim::SetPins(const QString& letters) {
  d->Step();
  d->SetPins(letters);
  d->Finish();
}
QString TGrblSim::Pins() const {
  return d->m_realtime.Pins();
}
TSimFaults& TGrblSim::Faults() {
  return d->m_faults;
}

bool TGrblSim::SetSetting(int number, double value) {
  // True only when the setting was stored with Ok.
  return d->StoreSetting(number, value) == TStatus::Ok;
}
double TGrblSim::Setting(int number) const {
  return d->m_settings.Value(number);
}
void TGrblSim::SetBuildInfo(const QByteArray& name) {
  d->m_buildInfo = name;
}

qint64 TGrblSim::OverflowCount() const {
  return d->m_receiver.OverflowCount();
}
int TGrblSim::BytesInFlight() const {
  return d->m_receiver.InFlight();
}
int TGrblSim::MaxBytesInFlight() const {
  return d->m_receiver.MaxInFlight();
}
void TGrblSim::ResetMaxBytesInFlight() {
  d->m_receiver.ResetMaxInFlight();
}
const QStringList& TGrblSim::LinesReceived() const {
  return d->m_receiver.Lines();
}
void TGrblSim::ClearLinesReceived() {
  d->m_receiver.ClearLines();
}
void TGrblSim::SetRecordLines(bool on) {
  d->m_receiver.SetRecordLines(on);
}
qint64 TGrblSim::LineCount() const {
  return d->m_receiver.LineCount();
}
qint64 TGrblSim::BytesFed() const {
  return d->m_bytesFed;
}
qint64 TGrblSim::AnswersSent() const {
  return d->m_answers;
}

QString TGrblSim::StateText() const {
  d->Step();
  return QString::fromLatin1(d->m_realtime.StateText());
}
std::array<double, 3> TGrblSim::MachinePos() const {
  d->Step();
  return d->m_motion.Position();
}
// Work position is machine position minus WCO; for example, machine X 100 with an offset of 30
// gives X 70.
std::array<double, 3> TGrblSim::WorkPos() const {
  d->Step();
  const TVec3 wco = d->m_reader.WorkOffset();
  const TVec3 pos = d->m_motion.Position();
  return {pos[0] - wco[0], pos[1] - wco[1], pos[2] - wco[2]};
}
std::array<double, 3> TGrblSim::WorkOffset() const {
  return d->m_reader.WorkOffset();
}
int TGrblSim::PlannerBlocks() const {
  return d->m_motion.Blocks();
}
qint64 TGrblSim::BlocksPlanned() const {
  return d->m_motion.BlocksPlanned();
}
int TGrblSim::RxBytesUsed() const {
  return d->m_receiver.Used();
}
int TGrblSim::FeedOverride() const {
  return d->m_realtime.FeedOverride();
}
int TGrblSim::RapidOverride() const {
  return d->m_realtime.RapidOverride();
}
int TGrblSim::SpindleOverride() const {
  return d->m_realtime.SpindleOverride();
}

bool TGrblSim::Flood() const {
  return d->m_accessories.Flood();
}

bool TGrblSim::Mist() const {
  return d->m_accessories.Mist();
}

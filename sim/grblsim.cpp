#include "grblsim.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>

#include "grblsimimpl.h"

// Bytes in flight: the line bytes received and not yet answered. It is taken
// when a batch of bytes arrives, before any of them is answered, so it counts
// what the sender had written without having seen an answer: a sender that
// keeps to the character-counting rule never exceeds 128.

using TImpl = TGrblSim::TImpl;

TImpl::TImpl(TGrblSim* owner, const TSimBuild& build) : m_owner(owner), m_build(build) {
  m_gcOptions.Mist = build.Mist;
  m_gcOptions.AcceptM6 = build.AcceptM6;
  m_elapsed.start();
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.callOnTimeout([this] {
    Step();
    Finish();
  });
  m_lines.reserve(1024);
}

double TImpl::NowReal() const {
  return m_manualClock ? m_manualNow : double(m_elapsed.nsecsElapsed()) / 1e6;
}

void TImpl::Log(const QString& text) {
  if (m_owner->OnLog)
    m_owner->OnLog(text);
  else
    std::fprintf(stderr, "velmora-sim: %s\n", qPrintable(text));
}

void TImpl::Emit(const char* text) {
  m_out += text;
  m_out += "\r\n";
}

void TImpl::Message(const char* text) {
  m_out += "[MSG:";
  m_out += text;
  m_out += "]\r\n";
}

void TImpl::Flush() {
  if (!m_out.isEmpty()) {
    if (m_owner->OnOutput) m_owner->OnOutput(m_out);
    m_out.resize(0);
  }
  if (m_pendingDrop) {
    m_pendingDrop = false;
    Log(QStringLiteral("fault: dropping the port after line %1").arg(m_faults.DropLine));
    if (m_owner->OnDropPort) m_owner->OnDropPort();
  }
}

void TImpl::ResetReceiveBuffer() {
  m_ringHead = m_ringCount = 0;
  m_lineArrivals.clear();
  m_inFlight = 0;
  m_inFlightWarned = false;
}

void TImpl::Feed(const char* data, qsizetype size) {
  Step();
  int lineBytes = 0;
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c != 0x18 && c != '?' && c != '~' && c != '!' && c < 0x80) ++lineBytes;
  }
  if (m_inFlight + lineBytes > m_maxInFlight) m_maxInFlight = m_inFlight + lineBytes;
  if (m_inFlight + lineBytes > kRxSize && !m_inFlightWarned) {
    m_inFlightWarned = true;
    Log(QStringLiteral("SENDER OVERRUN: %1 line bytes in flight, more than the %2-byte receive "
                       "buffer holds (character counting broken)")
            .arg(m_inFlight + lineBytes)
            .arg(kRxSize));
  }

  qint64 dropped = 0;
  const double now = NowReal();
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    switch (c) {
      case 0x18:
        ExecuteRealtime();
        SoftReset();
        continue;
      case '?':
        m_rt |= rtStatus;
        continue;
      case '~':
        m_rt |= rtCycleStart;
        continue;
      case '!':
        m_rt |= rtHold;
        continue;
      default:
        break;
    }
    if (c >= 0x80) {
      switch (c) {
        case 0x84:
          m_rt |= rtDoor;
          break;
        case 0x85:
          if (m_state == State::Jog) m_rt |= rtJogCancel;
          break;
        case 0x90:
          m_rt |= rtFeedReset;
          break;
        case 0x91:
          m_rt |= rtFeedPlus10;
          break;
        case 0x92:
          m_rt |= rtFeedMinus10;
          break;
        case 0x93:
          m_rt |= rtFeedPlus1;
          break;
        case 0x94:
          m_rt |= rtFeedMinus1;
          break;
        case 0x95:
          m_rt |= rtRapid100;
          break;
        case 0x96:
          m_rt |= rtRapid50;
          break;
        case 0x97:
          m_rt |= rtRapid25;
          break;
        case 0x99:
          m_rt |= rtSpindleReset;
          break;
        case 0x9A:
          m_rt |= rtSpindlePlus10;
          break;
        case 0x9B:
          m_rt |= rtSpindleMinus10;
          break;
        case 0x9C:
          m_rt |= rtSpindlePlus1;
          break;
        case 0x9D:
          m_rt |= rtSpindleMinus1;
          break;
        case 0x9E:
          m_rt |= rtSpindleStop;
          break;
        case 0xA0:
          m_rt |= rtFloodToggle;
          break;
        case 0xA1:
          if (m_build.Mist) m_rt |= rtMistToggle;
          break;
        default:
          break;  // other extended bytes are thrown away
      }
      continue;
    }
    ++m_inFlight;
    if (m_ringCount >= kRxSize) {
      ++dropped;
      continue;
    }
    m_ring[size_t((m_ringHead + m_ringCount) % kRxSize)] = char(c);
    ++m_ringCount;
    if (c == '\n' || c == '\r') {
      m_lineArrivals.push_back(now);
      Pump();
    }
  }
  if (dropped) {
    m_overflow += dropped;
    Log(QStringLiteral("RX OVERFLOW: %1 byte(s) dropped, the %2-byte receive buffer was full "
                       "(%3 dropped in all); the sender broke the character-counting rule")
            .arg(dropped)
            .arg(kRxSize)
            .arg(m_overflow));
  }
  // The buffer is read to its end: the firmware starts what it has planned,
  // then acts on the real-time bytes.
  Pump();
  AutoCycleStart();
  ExecuteRealtime();
  Pump();
}

void TImpl::Step() {
  if (m_inStep) return;
  m_inStep = true;
  const double now = NowReal();
  if (now > m_lastReal) {
    const double seconds = (now - m_lastReal) * m_timeFactor / 1000.0;
    m_lastReal = now;
    m_simNow += seconds;
    AdvanceMotion(seconds);
  }
  ExecuteRealtime();
  Pump();
  m_inStep = false;
}

void TImpl::Finish() {
  AutoCycleStart();
  Pump();
  Flush();
  Schedule();
}

double TImpl::NextDeadline() const {
  const double now = NowReal();
  double best = -1;
  auto consider = [&best](double t) {
    if (best < 0 || t < best) best = t;
  };
  auto simToReal = [&](double simSeconds) {
    return now + std::max(0.0, simSeconds) * 1000.0 / m_timeFactor;
  };
  if (m_wait == Wait::Work) consider(m_workUntil);
  if (m_wait == Wait::Dwell) consider(simToReal(m_dwellUntil - m_simNow));
  if (m_doorRestoring) consider(simToReal(m_restoreUntil - m_simNow));
  if (m_blockCount > 0 && Moving()) {
    const TBlock& head = Head();
    const double remaining = head.Length - head.Done;
    if (m_decel) {
      const double v = m_speed / 60.0;
      const double stop = v / head.Accel;
      const double reach = v * v >= 2 * head.Accel * remaining
                               ? (v - std::sqrt(v * v - 2 * head.Accel * remaining)) / head.Accel
                               : stop;
      consider(simToReal(std::min(stop, reach)));
    } else {
      const double v = BlockSpeed(head) / 60.0;
      if (v > 0) consider(simToReal(remaining / v));
    }
  }
  return best;
}

void TImpl::Schedule() {
  if (m_manualClock) return;
  const double deadline = NextDeadline();
  if (deadline < 0) {
    m_timer.stop();
    return;
  }
  const double wait = deadline - NowReal();
  m_timer.start(wait <= 0 ? 0 : int(std::ceil(wait)));
}

void TImpl::AdvanceManual(double ms) {
  const double target = m_manualNow + ms;
  for (int guard = 0; guard < 1000000; ++guard) {
    const double deadline = NextDeadline();
    if (deadline < 0 || deadline >= target) break;
    m_manualNow = std::max(deadline, m_manualNow + 1e-6);
    Step();
    AutoCycleStart();
    Pump();
  }
  m_manualNow = target;
  Step();
  Finish();
}

void TImpl::Pump() {
  for (;;) {
    if (m_critical || m_portDropped || m_state == State::Sleep) return;
    switch (m_wait) {
      case Wait::None: {
        if (m_lineArrivals.empty()) return;
        const double arrival = m_lineArrivals.front();
        m_lineArrivals.pop_front();
        TakeLine();
        ++m_lineCount;
        const double work = m_lineWorkMs + m_faults.SlowAnswerMs;
        if (work > 0) {
          m_workUntil = std::max(m_freeAt, arrival) + work;
          m_wait = Wait::Work;
          continue;
        }
        m_freeAt = std::max(m_freeAt, arrival);
        StartLine();
        continue;
      }
      case Wait::Work:
        if (NowReal() < m_workUntil) return;
        m_freeAt = m_workUntil;
        m_wait = Wait::None;
        StartLine();
        continue;
      case Wait::SyncBefore:
        if (!Synced()) return;
        m_freeAt = std::max(m_freeAt, NowReal());
        ApplyPlan();
        continue;
      case Wait::Dwell:
        if (m_simNow < m_dwellUntil) return;
        m_freeAt = std::max(m_freeAt, NowReal());
        m_wait = Wait::Planner;
        m_nextMove = 0;
        continue;
      case Wait::Planner:
        if (!PushMoves()) return;
        AfterMoves();
        continue;
      case Wait::SyncAfter:
        if (!Synced()) return;
        m_freeAt = std::max(m_freeAt, NowReal());
        if (m_plan.ProgramFlow == 1 && m_state != State::Check) {
          // M0: a feed hold that this line waits out; "~" answers it.
          m_state = State::Hold;
          m_holdComplete = true;
          m_pausedByM0 = true;
          m_wait = Wait::Pause;
          return;
        }
        if (m_plan.ProgramFlow == 2) {
          m_gc.Motion = 1;
          m_gc.Plane = 0;
          m_gc.Incremental = false;
          m_gc.InverseTime = false;
          m_gc.Coord = 0;
          m_gc.CoordSystem = m_params.Coord[0];
          m_gc.Spindle = 5;
          m_gc.Flood = m_gc.Mist = false;
          if (m_state != State::Check) {
            m_wcoCounter = 0;
            SetSpindle(0, 0);
            SetCoolant(false, false);
            ApplyOverrides(rtFeedReset | rtRapid100 | rtSpindleReset);
          }
          Message("Pgm End");
        }
        Answer(0);
        continue;
      case Wait::Probe:
        if (m_blockCount > 0 || m_state == State::Run) return;
        EndProbe(false);
        continue;
      case Wait::Pause:
      case Wait::Homing:
        return;
    }
  }
}

// Takes the oldest line out of the receive buffer, cleaned as the firmware
// cleans it: spaces, control characters and comments dropped, letters in
// upper case, at most 79 characters (more sets the overflow flag).
void TImpl::TakeLine() {
  m_lineLength = 0;
  m_lineOverflow = false;
  m_lineActive = true;
  bool parenComment = false;
  bool semicolonComment = false;
  char raw[kRxSize];
  int rawLength = 0;
  for (;;) {
    const char c = m_ring[size_t(m_ringHead)];
    m_ringHead = (m_ringHead + 1) % kRxSize;
    --m_ringCount;
    if (c == '\n' || c == '\r') break;
    raw[rawLength++] = c;
    if (parenComment || semicolonComment || m_lineOverflow) {
      if (c == ')' && parenComment) parenComment = false;
      continue;
    }
    if (static_cast<unsigned char>(c) <= ' ' || c == '/') continue;
    if (c == '(') {
      parenComment = true;
    } else if (c == ';') {
      semicolonComment = true;
    } else if (m_lineLength >= kLineSize - 1) {
      m_lineOverflow = true;
    } else {
      m_line[m_lineLength++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
  }
  m_line[m_lineLength] = 0;
  m_lineRawLength = rawLength + 1;
  if (m_recordLines) m_lines.append(QString::fromLatin1(raw, rawLength));
  if (m_owner->OnLineTaken) m_owner->OnLineTaken(raw, rawLength);
}

void TImpl::StartLine() {
  if (m_faults.ErrorLine > 0 && m_lineCount == m_faults.ErrorLine) {
    Log(QStringLiteral("fault: answering line %1 with error:%2")
            .arg(m_lineCount)
            .arg(m_faults.ErrorCode));
    Answer(m_faults.ErrorCode);
    return;
  }
  if (m_lineOverflow) {
    Answer(11);
  } else if (m_lineLength == 0) {
    Answer(0);
  } else if (m_line[0] == '$') {
    SystemCommand();
  } else if (m_state == State::Alarm || m_state == State::Jog) {
    Answer(9);
  } else {
    RunGcode(false);
  }
}

void TImpl::RunGcode(bool jog) {
  const int status =
      ParseGcodeLine(m_line, m_lineLength, m_gc, m_params, m_settings, m_gcOptions, m_plan);
  if (status) {
    Answer(status);
    return;
  }
  if (m_state == State::Check) {
    // Parsed and tracked, nothing moves or switches, nothing is stored.
    m_gc = m_plan.Next;
    Answer(0);
    return;
  }
  if (jog || !m_plan.NeedsSync()) {
    ApplyPlan();
    return;
  }
  m_wait = Wait::SyncBefore;
}

void TImpl::ApplyPlan() {
  const bool spindleChanged = m_plan.SpindleChanged;
  const bool coolantChanged = m_plan.CoolantChanged;
  m_gc = m_plan.Next;
  if (m_plan.ParamsChanged) m_params = m_plan.NextParams;
  if (m_plan.Probe && ProbeTouching()) {
    // Touching before the cycle starts.
    m_gc.Position = m_pos;
    RaiseAlarm(4);
    Answer(0);
    return;
  }
  if (m_plan.OffsetChanged) m_wcoCounter = 0;
  if (spindleChanged) SetSpindle(m_gc.Spindle == 5 ? 0 : m_gc.Spindle, m_gc.SpindleSpeed);
  if (coolantChanged) SetCoolant(m_gc.Flood, m_gc.Mist);
  m_nextMove = 0;
  if (m_plan.DwellSec >= 0) {
    m_dwellUntil = m_simNow + m_plan.DwellSec;
    m_wait = Wait::Dwell;
    return;
  }
  m_wait = Wait::Planner;
}

bool TImpl::PushMoves() {
  while (m_nextMove < m_plan.Moves.size()) {
    if (PlannerFull()) {
      AutoCycleStart();
      return false;
    }
    const TGcMove& move = m_plan.Moves[m_nextMove];
    if (!m_plan.Jog && m_settings.SoftLimits()) {
      for (int i = 0; i < 3; ++i) {
        if (move.Target[size_t(i)] > 0 || move.Target[size_t(i)] < -m_settings.MaxTravel(i)) {
          RaiseAlarm(2);
          return false;
        }
      }
    }
    const BlockKind kind = m_plan.Jog     ? BlockKind::Jog
                           : m_plan.Probe ? BlockKind::Probe
                           : move.Rapid   ? BlockKind::Rapid
                                          : BlockKind::Feed;
    PushBlock(move.Target, move.Rate, kind);
    ++m_nextMove;
  }
  if (m_plan.Jog && m_state == State::Idle && m_blockCount > 0) m_state = State::Jog;
  return true;
}

void TImpl::AfterMoves() {
  if (m_plan.Probe) {
    m_wait = Wait::Probe;
    return;
  }
  if (m_plan.ProgramFlow) {
    m_wait = Wait::SyncAfter;
    return;
  }
  Answer(0);
}

void TImpl::Answer(int status, bool withFaults) {
  m_wait = Wait::None;
  if (!m_lineActive) return;
  m_lineActive = false;
  if (status == 0 && m_faults.LoseOkLine > 0 && m_lineCount == m_faults.LoseOkLine) {
    Log(QStringLiteral("fault: the ok of line %1 is lost").arg(m_lineCount));
  } else if (status == 0) {
    m_out += "ok\r\n";
  } else {
    m_out += "error:";
    m_out += QByteArray::number(status);
    m_out += "\r\n";
  }
  ++m_answers;
  m_inFlight = std::max(0, m_inFlight - m_lineRawLength);
  if (m_inFlight <= kRxSize) m_inFlightWarned = false;
  if (!withFaults) return;
  const qint64 line = m_lineCount;
  if (m_faults.AlarmLine > 0 && line == m_faults.AlarmLine) {
    Log(QStringLiteral("fault: ALARM:%1 after line %2").arg(m_faults.AlarmCode).arg(line));
    RaiseAlarm(m_faults.AlarmCode);
  }
  if (m_faults.DropLine > 0 && line == m_faults.DropLine) m_pendingDrop = m_portDropped = true;
}

// ---------------------------------------------------------------- TGrblSim

TGrblSim::TGrblSim(const TSimBuild& build) : d(std::make_unique<TImpl>(this, build)) {
  d->Reinitialize();
  d->m_out.clear();
  if (d->m_settings.HomingEnabled()) d->m_state = TImpl::State::Alarm;
}

TGrblSim::~TGrblSim() = default;

void TGrblSim::Feed(const char* data, qsizetype size) {
  d->m_bytesFed += size;
  d->Feed(data, size);
  d->Finish();
}

void TGrblSim::PowerUp() {
  d->Step();
  d->m_critical = false;
  d->m_portDropped = false;
  d->FlushPlanner();
  d->m_decel = false;
  d->m_speed = 0;
  d->m_pos = TVec3{};
  d->m_plannerPos = TVec3{};
  d->m_state = d->m_settings.HomingEnabled() ? TImpl::State::Alarm : TImpl::State::Idle;
  d->m_rt = 0;
  d->m_out.clear();
  d->Reinitialize();
  d->Finish();
}

void TGrblSim::SetTimeFactor(double factor) {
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
  d->m_freeAt = d->m_workUntil = 0;
  d->m_timer.stop();
}

void TGrblSim::Advance(double realMs) {
  if (!d->m_manualClock) return;
  d->AdvanceManual(realMs);
}

void TGrblSim::SetPins(const QString& letters) {
  d->Step();
  d->SetPins(letters);
  d->Finish();
}
QString TGrblSim::Pins() const {
  return d->m_pins;
}
TSimFaults& TGrblSim::Faults() {
  return d->m_faults;
}

bool TGrblSim::SetSetting(int number, double value) {
  const bool ok = d->m_settings.Store(number, value) == 0;
  if (ok && number == 13) d->m_wcoCounter = 0;
  if (ok && (number == 30 || number == 31)) d->UpdateSpindleRpm();
  return ok;
}
double TGrblSim::Setting(int number) const {
  return d->m_settings.Value(number);
}
void TGrblSim::SetBuildInfo(const QByteArray& name) {
  d->m_buildInfo = name;
}

qint64 TGrblSim::OverflowCount() const {
  return d->m_overflow;
}
int TGrblSim::BytesInFlight() const {
  return d->m_inFlight;
}
int TGrblSim::MaxBytesInFlight() const {
  return d->m_maxInFlight;
}
void TGrblSim::ResetMaxBytesInFlight() {
  d->m_maxInFlight = d->m_inFlight;
}
const QStringList& TGrblSim::LinesReceived() const {
  return d->m_lines;
}
void TGrblSim::ClearLinesReceived() {
  d->m_lines.clear();
}
void TGrblSim::SetRecordLines(bool on) {
  d->m_recordLines = on;
}
qint64 TGrblSim::LineCount() const {
  return d->m_lineCount;
}
qint64 TGrblSim::BytesFed() const {
  return d->m_bytesFed;
}
qint64 TGrblSim::AnswersSent() const {
  return d->m_answers;
}

QString TGrblSim::StateText() const {
  d->Step();
  return d->StateText();
}
std::array<double, 3> TGrblSim::MachinePos() const {
  d->Step();
  return d->StepPos();
}
std::array<double, 3> TGrblSim::WorkPos() const {
  d->Step();
  const TVec3 wco = d->WorkOffset();
  const TVec3 pos = d->StepPos();
  return {pos[0] - wco[0], pos[1] - wco[1], pos[2] - wco[2]};
}
std::array<double, 3> TGrblSim::WorkOffset() const {
  return d->WorkOffset();
}
int TGrblSim::PlannerBlocks() const {
  return d->m_blockCount;
}
int TGrblSim::RxBytesUsed() const {
  return d->m_ringCount;
}
int TGrblSim::FeedOverride() const {
  return d->m_feedOvr;
}
int TGrblSim::RapidOverride() const {
  return d->m_rapidOvr;
}
int TGrblSim::SpindleOverride() const {
  return d->m_spindleOvr;
}

bool TGrblSim::Flood() const {
  return d->m_flood;
}

bool TGrblSim::Mist() const {
  return d->m_mist;
}

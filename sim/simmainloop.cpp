// The firmware's main loop: lines taken from the receive buffer one at a
// time and carried out, the automatic cycle start, and the real-time
// commands between them.

#include <algorithm>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
// Real times this close count as the same instant.
constexpr double kRealEpsilonMs = 1e-6;
}  // namespace

// One pass of the firmware's main loop over what has arrived: the lines it
// can take, the automatic cycle start once they are read, then the real-time
// commands, in the firmware's order. Passes follow as long as there is
// something to act on, so that a line taken after a resume starts to move at
// once.
void TImpl::MainLoopPass() {
  for (int pass = 0; pass < 8; ++pass) {
    Pump();
    if (m_realtime.State() == TMachineState::Idle && !m_motion.Empty())
      m_realtime.Request(rtCycleStart);
    if (!m_realtime.Pending()) return;
    if (!m_realtime.Execute(m_simNow)) return;  // held back (homing)
  }
}

bool TImpl::Synced() const {
  return m_motion.Empty() && m_realtime.State() != TMachineState::Run;
}

// The present line's wait is over now: the next line's work starts here.
void TImpl::LineDone() {
  m_freeAt = std::max(m_freeAt, NowReal());
}

void TImpl::Pump() {
  for (;;) {
    if (m_realtime.Critical() || m_portDropped) return;
    // Held, in the door or asleep, the firmware sits in its suspend loop:
    // it takes no line and goes on with none that waits for the machine.
    const bool suspended = m_realtime.Suspended();
    switch (m_wait) {
      case TWait::None: {
        if (suspended || !m_receiver.HasLine()) return;
        const double arrival = m_receiver.NextArrival();
        m_receiver.TakeLine(m_line);
        m_lineActive = true;
        const double work = m_lineWorkMs + m_faults.SlowAnswerMs;
        if (work > 0) {
          m_workUntil = std::max(m_freeAt, arrival) + work;
          m_wait = TWait::Work;
          continue;
        }
        m_freeAt = std::max(m_freeAt, arrival);
        StartLine();
        continue;
      }
      case TWait::Work:
        if (NowReal() < m_workUntil - kRealEpsilonMs) return;
        m_freeAt = m_workUntil;
        m_wait = TWait::None;
        StartLine();
        continue;
      case TWait::SyncBefore:
        if (suspended || !Synced()) return;
        LineDone();
        ApplyPlan();
        continue;
      case TWait::Dwell:
        if (suspended || m_simNow < m_dwellUntil) return;
        LineDone();
        m_wait = TWait::Planner;
        m_nextMove = 0;
        continue;
      case TWait::Planner:
        if (suspended && m_nextMove < m_plan.Moves.size()) return;
        if (!PushMoves()) return;
        AfterMoves();
        continue;
      case TWait::SyncAfter:
        if (suspended || !Synced()) return;
        LineDone();
        if (m_plan.ProgramFlow == TProgramFlow::Paused &&
            m_realtime.State() != TMachineState::Check) {
          // M0: a feed hold that this line waits out; "~" answers it.
          m_realtime.PauseProgram();
          m_wait = TWait::Pause;
          return;
        }
        if (m_plan.ProgramFlow == TProgramFlow::Completed) EndProgram();
        Answer(TStatus::Ok);
        continue;
      case TWait::Probe:
        if (!m_motion.Empty() || m_realtime.State() == TMachineState::Run) return;
        EndProbe(false);
        continue;
      case TWait::Pause:
      case TWait::Homing:
      case TWait::SoftLimit:
        return;
    }
  }
}

void TImpl::StartLine() {
  const qint64 number = m_receiver.LineCount();
  if (m_faults.ErrorLine > 0 && number == m_faults.ErrorLine) {
    Log(QStringLiteral("fault: answering line %1 with error:%2")
            .arg(number)
            .arg(m_faults.ErrorCode));
    Answer(TStatus(m_faults.ErrorCode));
    return;
  }
  if (m_line.Overflow) {
    Answer(TStatus::Overflow);
  } else if (m_line.Length == 0) {
    Answer(TStatus::Ok);
  } else if (m_line.Text[0] == '$') {
    SystemCommand();
  } else if (m_realtime.State() == TMachineState::Alarm ||
             m_realtime.State() == TMachineState::Jog) {
    Answer(TStatus::SystemGcLock);
  } else {
    RunGcode();
  }
}

// A G-code line or a jog: read and checked, then carried out, after the
// motion has ended if the line needs it.
void TImpl::RunGcode() {
  const TStatus status = m_reader.Read(m_line.Text, m_line.Length, m_plan);
  if (status != TStatus::Ok) {
    Answer(status);
    return;
  }
  if (m_realtime.State() == TMachineState::Check) {
    // Read and tracked, nothing moves or switches, nothing is stored.
    m_reader.State() = m_plan.Next;
    Answer(TStatus::Ok);
    return;
  }
  if (m_plan.Jog || !m_plan.NeedsSync()) {
    ApplyPlan();
    return;
  }
  m_wait = TWait::SyncBefore;
}

void TImpl::ApplyPlan() {
  const TVec3 parserBefore = m_reader.State().Position;
  m_reader.Apply(m_plan);
  if (m_plan.Probe && ProbeTouching()) {
    // Touching before the cycle starts: the parser stays where it was.
    m_reader.State().Position = parserBefore;
    RaiseAlarm(TAlarm::ProbeFailInitial);
    Answer(TStatus::Ok);
    return;
  }
  const TGcState& modes = m_reader.State();
  if (m_plan.OffsetChanged) m_reports.WorkOffsetChanged();
  if (m_plan.SpindleChanged) m_accessories.SetSpindle(modes.Spindle, modes.SpindleSpeed);
  if (m_plan.CoolantChanged) m_accessories.SetCoolant(modes.Flood, modes.Mist);
  m_nextMove = 0;
  if (m_plan.DwellSec >= 0) {
    m_dwellUntil = m_simNow + m_plan.DwellSec;
    m_wait = TWait::Dwell;
    return;
  }
  m_wait = TWait::Planner;
}

// Hands the line's moves to the planner as long as it has room; false while
// some still wait.
bool TImpl::PushMoves() {
  while (m_nextMove < m_plan.Moves.size()) {
    if (m_motion.Full()) {
      // A full planner starts the cycle.
      if (m_realtime.State() == TMachineState::Idle) m_realtime.Request(rtCycleStart);
      return false;
    }
    const TGcMove& move = m_plan.Moves[m_nextMove];
    if (!m_plan.Jog && m_settings.SoftLimits()) {
      for (int i = 0; i < 3; ++i) {
        if (move.Target[size_t(i)] > 0 || move.Target[size_t(i)] < -m_settings.MaxTravel(i)) {
          SoftLimit();
          return false;
        }
      }
    }
    const TBlockKind kind = m_plan.Jog     ? TBlockKind::Jog
                            : m_plan.Probe ? TBlockKind::Probe
                            : move.Rapid   ? TBlockKind::Rapid
                                           : TBlockKind::Feed;
    m_motion.Plan(move.Target, move.Rate, kind);
    ++m_nextMove;
  }
  if (m_plan.Jog && m_realtime.State() == TMachineState::Idle && !m_motion.Empty()) {
    m_realtime.SetState(TMachineState::Jog);
    m_motion.Start();
  }
  return true;
}

void TImpl::AfterMoves() {
  if (m_plan.Probe) {
    m_wait = TWait::Probe;
    return;
  }
  if (m_plan.ProgramFlow != TProgramFlow::Running) {
    m_wait = TWait::SyncAfter;
    return;
  }
  Answer(TStatus::Ok);
}

// M2, M30: the modes go back to their defaults; outside check mode spindle
// and coolant stop and the overrides return to 100 %.
void TImpl::EndProgram() {
  m_reader.EndProgram();
  if (m_realtime.State() != TMachineState::Check) {
    m_reports.WorkOffsetChanged();
    m_accessories.AllOff();
    m_realtime.ResetOverrides();
  }
  m_output.Message("Pgm End");
}

void TImpl::Answer(TStatus status, bool withFaults) {
  m_wait = TWait::None;
  if (!m_lineActive) return;
  m_lineActive = false;
  const qint64 line = m_receiver.LineCount();
  if (status == TStatus::Ok && m_faults.LoseOkLine > 0 && line == m_faults.LoseOkLine)
    Log(QStringLiteral("fault: the ok of line %1 is lost").arg(line));
  else
    m_output.Answer(status);
  ++m_answers;
  m_receiver.Answered(m_line.RawLength);
  if (!withFaults) return;
  if (m_faults.AlarmLine > 0 && line == m_faults.AlarmLine) {
    Log(QStringLiteral("fault: ALARM:%1 after line %2").arg(m_faults.AlarmCode).arg(line));
    RaiseAlarm(TAlarm(m_faults.AlarmCode));
  }
  if (m_faults.DropLine > 0 && line == m_faults.DropLine) m_pendingDrop = m_portDropped = true;
}

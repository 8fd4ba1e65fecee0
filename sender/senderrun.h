#pragma once

#include <QString>
#include <QtGlobal>

// The record of the program run under way or last ended. Each run gets a
// number of its own; the commands sent for it carry that number in their
// queue entries, so an answer to a line of an ended run is known by its
// entry.
class TSenderRun {
 public:
  enum class TKind : quint8 { Whole, FromLine, SingleLine };
  enum class TPhase : quint8 {
    None,       // no run since start-up
    Streaming,  // lines are being handed over (also while held)
    AllSent,    // every line handed over; answers may still be due
    Stopped,    // ended by a stop, an error, an alarm or a lost connection
  };

  quint32 Id = 0;  // 0 before the first run
  TKind Kind = TKind::Whole;
  TPhase Phase = TPhase::None;
  // Ended by an error or alarm answer: answers still due for its lines are
  // recorded and logged, but raise no message of their own.
  bool Failed = false;
  QString LastAnsweredLine;  // tag of its program line answered last
  bool SentAny = false;      // a line of it went to the controller

  void Begin(TKind kind) {
    ++Id;
    Kind = kind;
    Phase = TPhase::Streaming;
    Failed = false;
    LastAnsweredLine.clear();
    SentAny = false;
  }
  bool Streaming() const { return Phase == TPhase::Streaming; }
  bool Stopped() const { return Phase == TPhase::Stopped; }
  bool SingleLine() const { return Kind == TKind::SingleLine; }
};

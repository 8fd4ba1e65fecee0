#pragma once

// One step of the exploration walk, an operator's touch or an event of the
// controller, written as the operator would say it:
//
//   Run | Run from <line> | Play <line> | Hold | Continue | Stop |
//   Soft Reset | Kill Alarm | Home | Jog <X|Z><+|-> <step mm> <held ms> |
//   Select <tool> | Load <program> | Type <command> |
//   Door open | Door close | Limit | Lose ok | Error next |
//   Stray <line> | Count wrong |
//   Port loss | Port back | Controller reset | Advance <ms>
//
// Stray: after its answer to the next line the controller sends a line of
// noise ("ok" doubled, "tok", "[MSG:look]"). Count wrong: its next status
// report gives fewer receive bytes free than its buffer has.
//
// Continue and Stop answer the notice on top: Continue (hold notice, tool
// change prompt), Reset (reset notice), Yes (tool offer), Close (homing
// message); Stop is the other button (Stop, Cancel, No, Close). Steps are
// joined with "; ". A step that does not apply when it comes (a Continue
// with no notice open, a Run while a notice is open) does nothing.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

enum class TStepKind {
  Run,
  RunFrom,
  Play,
  Hold,
  Continue,
  Stop,
  SoftReset,
  KillAlarm,
  Home,
  Jog,
  Select,
  Load,
  Type,
  DoorOpen,
  DoorClose,
  Limit,
  LoseOk,
  ErrorNext,
  Stray,
  CountWrong,
  PortLoss,
  PortBack,
  ControllerReset,
  Advance,
};

struct TWalkStep {
  TStepKind Kind = TStepKind::Advance;
  int Number = 0;  // line (Run from, Play), ms (Advance, Jog held)
  QString Text;    // Jog axis words "X-0.100", tool, program, typed command, stray line

  QString ToText() const;
  static std::optional<TWalkStep> Parse(const QString& text);
  // The operator's touch, not an event of the controller or of time.
  bool IsOperator() const;
  // A touch that may set the machine moving.
  bool MayMove() const;
  bool operator==(const TWalkStep&) const = default;
};

using TWalkSteps = std::vector<TWalkStep>;

QString StepsText(const TWalkSteps& steps);
// Steps from their text; a step that cannot be read is named in error.
TWalkSteps ParseSteps(const QString& text, QString* error = nullptr);

#pragma once

// Carries out a walk: a list of steps (a replay) or steps drawn from a seed,
// against a fresh rig, checking the invariants after every step. A notice
// that opens runs the next steps inside it, as its own event loop would,
// until a step answers it.

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "panelmirror.h"
#include "walkchecks.h"
#include "walkstep.h"

class TExploreRig;
class TStepGenerator;
struct TWalkProgram;

struct TWalkOutcome {
  std::optional<TWalkFailure> Failure;
  TWalkSteps Steps;     // the steps carried out, the failing one last
  QStringList Ignored;  // invariants that failed and were passed over
  QString StartError;   // the rig did not start
};

class TWalker : public TNoticeHost {
 public:
  TWalker();
  ~TWalker() override;

  TWalkOutcome Replay(const TWalkSteps& steps);
  TWalkOutcome RandomWalk(quint64 seed, int stepCount);
  // Failures of these invariants are passed over (long explorations).
  std::set<QString> Ignored;
  // Every step as carried out, with the depth of the notices it came in.
  std::function<void(const QString& line)> OnTrace;
  // The wire and the sender's messages, for reading a replay.
  std::function<void(const QString& line)> OnWire;

  void AwaitAnswer(TNotice& notice) override;

 private:
  bool Start(QString* error);
  TWalkOutcome Walk(const std::function<std::optional<TWalkStep>()>& next);
  bool ExecuteNext();
  void Apply(const TWalkStep& step);
  void RunStep(const TWalkStep& step);
  void PinPulse(QChar pin);
  void SetPin(QChar pin, bool on);
  bool Failed() const;

  std::unique_ptr<TExploreRig> Rig;
  std::unique_ptr<TPanelMirror> Panel;
  std::unique_ptr<TWalkChecks> Checks;
  std::function<std::optional<TWalkStep>()> NextStep;
  TWalkSteps Done;
  const TWalkProgram* Loaded = nullptr;
  int Depth = 0;
};

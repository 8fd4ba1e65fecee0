/*
 * Draws each walk step from one splitmix64 stream, seeded once, so a given seed and the same run
 * of views always give the same walk. Next weighs the kinds of step by the view the walker passes
 * in and picks one by weight. It then fills the step's argument from the fixed tables below.
 * Random and Below are the only users of Seed, so every draw moves the one stream on, and the
 * order of draws inside Next is part of what a seed means.
 */
#include "walkgen.h"

#include <vector>

#include "exploreprograms.h"

namespace {

// Advance waits in milliseconds, each equally likely when an Advance is drawn.
const int AdvanceMs[] = {20, 50, 100, 150, 200, 300, 500, 800, 1000, 1500, 2000, 3000, 5000};
const char* const TypedCommands[] = {"G0 X-5 Z-2",
                                     "G1 X-30 Z-5 F60",
                                     "G1 X-2 Z-1 F300",
                                     "G0 X-0.01",
                                     "$G",
                                     "$#",
                                     "M3 S500",
                                     "M5",
                                     "M8",
                                     "M9",
                                     "M7",
                                     "G4 P0.5",
                                     "$X",
                                     "G0 X-1.234 Z-0.5"};
const char* const ToolIds[] = {"T1", "T2", "T3", "T4", "T5", "TBS"};
const char* const JogAxes[] = {"X-", "X+", "Z-", "Z+"};
const double JogSteps[] = {0.01, 0.1, 1};
const char* const StrayLines[] = {"ok", "tok", "[MSG:look]"};

}  // namespace

// splitmix64: the same numbers on every platform.
quint64 TStepGenerator::Random() {
  quint64 z = (Seed += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Returns a number in [0, bound). A bound of 0 or 1 gives 0 without drawing, so such a call does
// not shift the numbers that follow.
int TStepGenerator::Below(int bound) {
  return bound <= 1 ? 0 : int(Random() % quint64(bound));
}

TWalkStep TStepGenerator::Next(const TWalkView& view) {
  struct TChoice {
    TStepKind Kind;
    int Weight;
  };
  // A weight of zero takes a kind out for this view: Door close while the door is shut, Door open
  // while it is open, Port back while the board is present.
  const bool alarm = view.State == QLatin1String("Alarm");
  const bool idle = view.State == QLatin1String("Idle");
  std::vector<TChoice> choices;
  // While a notice is open, the only choices are answers, waits and controller events, since an
  // operator touch such as Run does nothing then.
  if (view.NoticeOpen) {
    choices = {{TStepKind::Continue, 30},
               {TStepKind::Stop, 12},
               {TStepKind::Advance, 30},
               {TStepKind::DoorOpen, 2},
               {TStepKind::DoorClose, view.DoorOpen ? 10 : 0},
               {TStepKind::Limit, 1},
               {TStepKind::ErrorNext, 2},
               {TStepKind::LoseOk, 2},
               {TStepKind::Stray, 1},
               {TStepKind::CountWrong, 1},
               {TStepKind::PortLoss, 1},
               {TStepKind::ControllerReset, 1}};
  } else {
    choices = {{TStepKind::Run, idle ? 10 : 3},
               {TStepKind::RunFrom, idle ? 5 : 1},
               {TStepKind::Play, idle ? 10 : 2},
               {TStepKind::Hold, 4},
               {TStepKind::SoftReset, 3},
               {TStepKind::KillAlarm, alarm ? 15 : 1},
               {TStepKind::Home, alarm ? 3 : 1},
               {TStepKind::Jog, idle ? 6 : 2},
               {TStepKind::Select, 4},
               {TStepKind::Load, 4},
               {TStepKind::Type, 5},
               {TStepKind::DoorOpen, view.DoorOpen ? 0 : 2},
               {TStepKind::DoorClose, view.DoorOpen ? 12 : 0},
               {TStepKind::Limit, 1},
               {TStepKind::LoseOk, 2},
               {TStepKind::ErrorNext, 2},
               {TStepKind::Stray, 2},
               {TStepKind::CountWrong, 2},
               {TStepKind::PortLoss, view.BoardPresent ? 1 : 0},
               {TStepKind::PortBack, view.BoardPresent ? 0 : 25},
               {TStepKind::ControllerReset, 1},
               {TStepKind::Continue, 1},
               {TStepKind::Advance, 35}};
  }
  // Roulette pick: with a notice open and the door shut, the weights sum to 83. A pick of 45
  // passes Continue (45-30 = 15) and Stop (15-12 = 3), then lands in Advance because 3 < 30.
  int total = 0;
  for (const TChoice& choice : choices) total += choice.Weight;
  int pick = Below(total);
  // Advance is only the starting value. Every list gives Advance a positive weight, so total > 0,
  // pick < total, and the loop always matches some choice.
  TStepKind kind = TStepKind::Advance;
  for (const TChoice& choice : choices) {
    if (pick < choice.Weight) {
      kind = choice.Kind;
      break;
    }
    pick -= choice.Weight;
  }
  TWalkStep step{kind, 0, QString()};
  // At least one line, so Below gets no zero bound; an empty program gives Run from 0 or Play 0.
  const int lines = int(std::max<qsizetype>(view.ProgramLines, 1));
  switch (kind) {
    case TStepKind::RunFrom:
    case TStepKind::Play:
      step.Number = Below(lines);
      break;
    case TStepKind::Advance:
      step.Number = AdvanceMs[Below(int(std::size(AdvanceMs)))];
      break;
    case TStepKind::Jog:
      // Axis and step make one word, e.g. "X-" and 0.1 give "X-0.100". The hold is 200 to 1600 ms
      // in steps of 200.
      step.Text =
          QString::fromLatin1(JogAxes[Below(4)]) + QString::number(JogSteps[Below(3)], 'f', 3);
      step.Number = 200 * (1 + Below(8));
      break;
    case TStepKind::Select:
      step.Text = QString::fromLatin1(ToolIds[Below(int(std::size(ToolIds)))]);
      break;
    case TStepKind::Load:
      // Picks a program by name from the list WalkPrograms returns, each entry equally likely.
      step.Text = WalkPrograms()[size_t(Below(int(WalkPrograms().size())))].Name;
      break;
    case TStepKind::Type:
      step.Text = QString::fromLatin1(TypedCommands[Below(int(std::size(TypedCommands)))]);
      break;
    case TStepKind::Stray:
      step.Text = QString::fromLatin1(StrayLines[Below(int(std::size(StrayLines)))]);
      break;
    default:
      break;
  }
  return step;
}

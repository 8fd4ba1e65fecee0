#pragma once

// Draws the steps of a random walk from a seed, weighing them by what the
// panel and the controller are doing, so that a walk spends its steps where
// things happen: answers while a notice is open, a reconnect after a loss.

#include <QString>

#include "walkstep.h"

struct TWalkView {
  bool NoticeOpen = false;
  bool BoardPresent = true;
  bool DoorOpen = false;
  QString State;  // the controller's state word
  qsizetype ProgramLines = 0;
};

class TStepGenerator {
 public:
  explicit TStepGenerator(quint64 seed) : Seed(seed) {}
  TWalkStep Next(const TWalkView& view);

 private:
  quint64 Random();
  int Below(int bound);

  quint64 Seed;
};

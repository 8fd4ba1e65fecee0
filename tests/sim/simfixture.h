#pragma once

#include <QByteArray>
#include <QStringList>

#include "grblsim.h"

// The firmware model on a manual clock, with everything it writes collected.
struct TSimFixture {
  explicit TSimFixture(const TSimBuild& build = {}) : Sim(build) {
    Sim.UseManualClock();
    Sim.OnOutput = [this](const QByteArray& bytes) { Output += bytes; };
    Sim.OnLog = [this](const QString& text) { Logs << text; };
  }
  // Feeds bytes and returns what the firmware answered at once.
  QByteArray Send(const QByteArray& bytes) {
    Output.clear();
    Sim.Feed(bytes);
    return Take();
  }
  QByteArray Take() {
    QByteArray taken = Output;
    Output.clear();
    return taken;
  }
  // Lets real time pass (simulated time follows with the time factor).
  QByteArray Wait(double ms) {
    Sim.Advance(ms);
    return Take();
  }
  QByteArray Status() { return Send("?"); }

  TGrblSim Sim;
  QByteArray Output;
  QStringList Logs;
};

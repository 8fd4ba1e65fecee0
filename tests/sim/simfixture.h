#pragma once

#include <QByteArray>
#include <QStringList>

#include "grblsim.h"

inline const QByteArray kGreeting = "\r\nGrbl 1.1h ['$' for help]\r\n";

// The state word of a status report, e.g. "Hold:0".
inline QByteArray StateOf(const QByteArray& report) {
  return report.mid(1, report.indexOf('|') - 1);
}

// The text of one field of a status report, e.g. Field(report, "MPos").
inline QByteArray Field(const QByteArray& report, const QByteArray& name) {
  const qsizetype start = report.indexOf("|" + name + ":");
  if (start < 0) return {};
  const qsizetype from = start + name.size() + 2;
  qsizetype end = from;
  while (end < report.size() && report[end] != '|' && report[end] != '>') ++end;
  return report.mid(from, end - from);
}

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

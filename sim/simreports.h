#pragma once

#include <QByteArray>

#include "gcodereader.h"
#include "simtypes.h"

class TSimSettings;

// What a status report shows, gathered from the parts that own it.
struct TStatusFacts {
  QByteArray State;   // e.g. "Hold:0"
  bool Busy = false;  // moving or on its way to: WCO and Ov come less often
  TVec3 MachinePos{};
  TVec3 WorkOffset{};
  int PlannerFree = 0;
  int ReceiveFree = 0;
  double Feed = 0;  // mm/min, actual
  double SpindleRpm = 0;
  QByteArray Pins;
  int FeedOverride = 100, RapidOverride = 100, SpindleOverride = 100;
  char Spindle = 0;  // 'S' clockwise, 'C' counter-clockwise, 0 off
  bool Flood = false, Mist = false;
};

// The last probing cycle's result, as "[PRB:...]" gives it.
struct TProbeResult {
  TVec3 Position{};
  bool Succeeded = false;
};

// The firmware's reports: the status report with its cadence for WCO and
// Ov, "$G", "$#" and "[PRB:...]", with numbers as the firmware prints them
// (millimetres or, with $13, inches).
class TSimReports {
 public:
  explicit TSimReports(const TSimSettings& settings) : m_settings(settings) {}

  void Status(const TStatusFacts& facts, QByteArray& out);
  void GcodeModes(const TGcState& state, QByteArray& out) const;
  void Parameters(const TGcParams& params, const TGcState& state, const TProbeResult& probe,
                  QByteArray& out) const;
  void Probe(const TProbeResult& probe, QByteArray& out) const;

  // The next report shows the work offset, or the overrides and accessories.
  void WorkOffsetChanged() { m_wcoCounter = 0; }
  void OverridesChanged() { m_ovrCounter = 0; }
  // After a reset both come with the next report.
  void Restart() { m_wcoCounter = m_ovrCounter = 0; }

 private:
  void Axes(const TVec3& values, QByteArray& out) const;
  void Number(double value, int decimals, QByteArray& out) const;
  void Length(double mm, QByteArray& out) const;

  const TSimSettings& m_settings;
  int m_wcoCounter = 0;  // reports until WCO is shown again
  int m_ovrCounter = 0;  // reports until Ov is shown again
};

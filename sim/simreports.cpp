/*
 * Writes the firmware's text reports into a caller's QByteArray: the status report, the "$G" modes
 * line, the "$#" parameters and the probe line. Every length passes through Length, which reads
 * $13 on each call to choose millimetres with three decimals or inches with four. Number then
 * prints the value and drops the minus sign from results that print as zero. Status is the only
 * method that changes state: two countdowns decide when WCO and Ov appear. WorkOffsetChanged,
 * OverridesChanged and Restart set those countdowns to zero so that the next report includes them.
 */
#include "simreports.h"

#include <cstdio>

#include "simsettings.h"

namespace {
constexpr double kMmPerInch = 25.4;
// Report periods: after a field is shown, its counter is set to the period minus one, so the field
// appears once every that many reports.
constexpr int kWcoEveryIdle = 10, kWcoEveryBusy = 30;
constexpr int kOvEveryIdle = 10, kOvEveryBusy = 20;

// Any value not listed yields an empty word.
const char* MotionWord(TMotionMode mode) {
  switch (mode) {
    case TMotionMode::Rapid:
      return "G0";
    case TMotionMode::Linear:
      return "G1";
    case TMotionMode::ArcCw:
      return "G2";
    case TMotionMode::ArcCcw:
      return "G3";
    case TMotionMode::ProbeToward:
      return "G38.2";
    case TMotionMode::ProbeTowardNoError:
      return "G38.3";
    case TMotionMode::ProbeAway:
      return "G38.4";
    case TMotionMode::ProbeAwayNoError:
      return "G38.5";
    case TMotionMode::None:
      return "G80";
  }
  return "";
}
}  // namespace

// No "-0.000".
void TSimReports::Number(double value, int decimals, QByteArray& out) const {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  const char* p = text;
  // For example, -0.0004 with three decimals prints "-0.000"; every later character is '0' or '.',
  // so the sign is skipped and "0.000" results. By contrast, -0.0006 prints "-0.001" and keeps its
  // sign.
  if (*p == '-') {
    bool zero = true;
    for (const char* q = p + 1; *q; ++q)
      if (*q != '0' && *q != '.') zero = false;
    if (zero) ++p;
  }
  out += p;
}

void TSimReports::Length(double mm, QByteArray& out) const {
  const bool inches = m_settings.ReportInches();
  Number(inches ? mm / kMmPerInch : mm, inches ? 4 : 3, out);
}

void TSimReports::Axes(const TVec3& values, QByteArray& out) const {
  for (size_t i = 0; i < 3; ++i) {
    if (i) out += ',';
    Length(values[i], out);
  }
}

// <State|MPos:..|Bf:..|FS:..|Pn:..|WCO:..|Ov:..|A:..>
void TSimReports::Status(const TStatusFacts& facts, QByteArray& out) {
  out += '<';
  out += facts.State;
  // Bit 0 of $10 chooses machine position. Otherwise the work position is the machine position
  // minus the work offset, axis by axis.
  if (m_settings.ReportMachinePos()) {
    out += "|MPos:";
    Axes(facts.MachinePos, out);
  } else {
    out += "|WPos:";
    const TVec3& pos = facts.MachinePos;
    const TVec3& wco = facts.WorkOffset;
    Axes({pos[0] - wco[0], pos[1] - wco[1], pos[2] - wco[2]}, out);
  }
  // Bit 1 of $10 adds the planner and receive buffer space.
  if (m_settings.ReportBuffer()) {
    out += "|Bf:";
    out += QByteArray::number(facts.PlannerFree);
    out += ',';
    out += QByteArray::number(facts.ReceiveFree);
  }
  out += "|FS:";
  const bool inches = m_settings.ReportInches();
  // Feed gets one decimal in inches and none in millimetres; spindle speed is always a whole
  // number.
  Number(inches ? facts.Feed / kMmPerInch : facts.Feed, inches ? 1 : 0, out);
  out += ',';
  Number(facts.SpindleRpm, 0, out);
  if (!facts.Pins.isEmpty()) {
    out += "|Pn:";
    out += facts.Pins;
  }
  if (m_wcoCounter > 0) {
    --m_wcoCounter;
  } else {
    // For example, when WCO shows while the machine is busy, the counter becomes 29, so the next
    // 29 reports skip WCO and the 30th shows it again.
    m_wcoCounter = (facts.Busy ? kWcoEveryBusy : kWcoEveryIdle) - 1;
    // If Ov is due in the same report, its counter becomes 1. The branch below then counts it back
    // to 0 and skips Ov, so Ov shows in the following report.
    if (m_ovrCounter == 0) m_ovrCounter = 1;  // Ov waits for the next report
    out += "|WCO:";
    Axes(facts.WorkOffset, out);
  }
  if (m_ovrCounter > 0) {
    --m_ovrCounter;
  } else {
    m_ovrCounter = (facts.Busy ? kOvEveryBusy : kOvEveryIdle) - 1;
    out += "|Ov:";
    out += QByteArray::number(facts.FeedOverride);
    out += ',';
    out += QByteArray::number(facts.RapidOverride);
    out += ',';
    out += QByteArray::number(facts.SpindleOverride);
    // Accessory letters appear only in a report that shows Ov, and the "A:" field is left out when
    // the spindle, flood and mist are all off.
    if (facts.Spindle || facts.Flood || facts.Mist) {
      out += "|A:";
      if (facts.Spindle) out += facts.Spindle;
      if (facts.Flood) out += 'F';
      if (facts.Mist) out += 'M';
    }
  }
  out += ">\r\n";
}

void TSimReports::GcodeModes(const TGcState& state, QByteArray& out) const {
  out += "[GC:";
  out += MotionWord(state.Motion);
  out += " G";
  // Coord is zero-based: index 0 prints G54, and Plane's value plus 17 gives the plane word.
  out += QByteArray::number(state.Coord + 54);
  out += " G";
  out += QByteArray::number(int(state.Plane) + 17);
  out += state.Inches ? " G20" : " G21";
  out += state.Incremental ? " G91" : " G90";
  out += state.InverseTime ? " G93" : " G94";
  out += state.Spindle == TSpindleMode::Cw    ? " M3"
         : state.Spindle == TSpindleMode::Ccw ? " M4"
                                              : " M5";
  // M7 and M8 can both appear; M9 appears only when neither is on.
  if (state.Mist) out += " M7";
  if (state.Flood) out += " M8";
  if (!state.Mist && !state.Flood) out += " M9";
  out += " T";
  out += QByteArray::number(state.Tool);
  out += " F";
  const bool inches = m_settings.ReportInches();
  Number(inches ? state.Feed / kMmPerInch : state.Feed, inches ? 1 : 0, out);
  out += " S";
  Number(state.SpindleSpeed, 0, out);
  out += "]\r\n";
}

void TSimReports::Parameters(const TGcParams& params, const TGcState& state,
                             const TProbeResult& probe, QByteArray& out) const {
  // One line is written for each coordinate system, numbered upward from G54.
  for (size_t i = 0; i < params.Coord.size(); ++i) {
    out += "[G";
    out += QByteArray::number(54 + int(i));
    out += ':';
    Axes(params.Coord[i], out);
    out += "]\r\n";
  }
  out += "[G28:";
  Axes(params.G28, out);
  out += "]\r\n[G30:";
  Axes(params.G30, out);
  out += "]\r\n[G92:";
  Axes(state.G92Offset, out);
  out += "]\r\n[TLO:";
  Length(state.ToolLengthOffset, out);
  out += "]\r\n";
  // The "$#" output ends with the last probe result.
  Probe(probe, out);
}

void TSimReports::Probe(const TProbeResult& probe, QByteArray& out) const {
  out += "[PRB:";
  Axes(probe.Position, out);
  out += probe.Succeeded ? ":1]\r\n" : ":0]\r\n";
}

// "$" commands and the firmware's reports.

#include <cmath>
#include <cstring>

#include "grblsimimpl.h"

using TImpl = TGrblSim::TImpl;

namespace {
constexpr double kMmPerInch = 25.4;
}

void TImpl::AppendNumber(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // No "-0.000".
  const char* p = text;
  if (*p == '-') {
    bool zero = true;
    for (const char* q = p + 1; *q; ++q)
      if (*q != '0' && *q != '.') zero = false;
    if (zero) ++p;
  }
  m_out += p;
}

void TImpl::AppendAxes(const TVec3& values) {
  const bool inches = m_settings.ReportInches();
  for (int i = 0; i < 3; ++i) {
    if (i) m_out += ',';
    AppendNumber(inches ? values[size_t(i)] / kMmPerInch : values[size_t(i)], inches ? 4 : 3);
  }
}

TVec3 TImpl::WorkOffset() const {
  TVec3 wco;
  for (int i = 0; i < 3; ++i)
    wco[size_t(i)] = m_gc.CoordSystem[size_t(i)] + m_gc.G92Offset[size_t(i)];
  wco[2] += m_gc.ToolLengthOffset;
  return wco;
}

QString TImpl::StateText() const {
  switch (m_state) {
    case State::Idle:
      return QStringLiteral("Idle");
    case State::Alarm:
      return QStringLiteral("Alarm");
    case State::Check:
      return QStringLiteral("Check");
    case State::Homing:
      return QStringLiteral("Home");
    case State::Run:
      return QStringLiteral("Run");
    case State::Jog:
      return QStringLiteral("Jog");
    case State::Sleep:
      return QStringLiteral("Sleep");
    case State::Hold:
      if (m_jogCancel) return QStringLiteral("Jog");
      return m_holdComplete ? QStringLiteral("Hold:0") : QStringLiteral("Hold:1");
    case State::Door:
      if (m_doorRestoring) return QStringLiteral("Door:3");
      if (!m_holdComplete) return QStringLiteral("Door:2");
      return DoorAjar() ? QStringLiteral("Door:1") : QStringLiteral("Door:0");
  }
  return {};
}

// <State|MPos:..|Bf:..|FS:..|Pn:..|WCO:..|Ov:..|A:..> with the firmware's
// cadence for WCO and Ov.
void TImpl::ReportStatus() {
  const bool busy = m_state == State::Homing || m_state == State::Run || m_state == State::Hold ||
                    m_state == State::Jog || m_state == State::Door;
  const TVec3 wco = WorkOffset();
  const TVec3 pos = MachinePos();
  m_out += '<';
  m_out += StateText().toLatin1();
  if (m_settings.ReportMachinePos()) {
    m_out += "|MPos:";
    AppendAxes(pos);
  } else {
    m_out += "|WPos:";
    AppendAxes({pos[0] - wco[0], pos[1] - wco[1], pos[2] - wco[2]});
  }
  if (m_settings.ReportBuffer()) {
    m_out += "|Bf:";
    m_out += QByteArray::number(m_planner.Capacity() - m_planner.Count());
    m_out += ',';
    m_out += QByteArray::number(kRxSize - m_ringCount);
  }
  m_out += "|FS:";
  const bool inches = m_settings.ReportInches();
  const double speed = m_stepper.Speed() * 60.0;  // mm/min
  AppendNumber(inches ? speed / kMmPerInch : speed, inches ? 1 : 0);
  m_out += ',';
  AppendNumber(m_spindleRpm, 0);
  if (!m_pins.isEmpty()) {
    m_out += "|Pn:";
    m_out += m_pins.toLatin1();
  }
  if (m_wcoCounter > 0) {
    --m_wcoCounter;
  } else {
    m_wcoCounter = busy ? 29 : 9;
    if (m_ovrCounter == 0) m_ovrCounter = 1;
    m_out += "|WCO:";
    AppendAxes(wco);
  }
  if (m_ovrCounter > 0) {
    --m_ovrCounter;
  } else {
    m_ovrCounter = busy ? 19 : 9;
    m_out += "|Ov:";
    m_out += QByteArray::number(m_feedOvr);
    m_out += ',';
    m_out += QByteArray::number(m_rapidOvr);
    m_out += ',';
    m_out += QByteArray::number(m_spindleOvr);
    if (m_spindleDir || m_flood || m_mist) {
      m_out += "|A:";
      if (m_spindleDir) m_out += m_spindleDir == 3 ? 'S' : 'C';
      if (m_flood) m_out += 'F';
      if (m_mist) m_out += 'M';
    }
  }
  m_out += ">\r\n";
}

void TImpl::ReportGcodeModes() {
  m_out += "[GC:G";
  if (m_gc.Motion >= 382) m_out += "38.";
  m_out += QByteArray::number(m_gc.Motion >= 382 ? m_gc.Motion - 380 : m_gc.Motion);
  m_out += " G";
  m_out += QByteArray::number(m_gc.Coord + 54);
  m_out += " G";
  m_out += QByteArray::number(m_gc.Plane + 17);
  m_out += m_gc.Inches ? " G20" : " G21";
  m_out += m_gc.Incremental ? " G91" : " G90";
  m_out += m_gc.InverseTime ? " G93" : " G94";
  m_out += m_gc.Spindle == 3 ? " M3" : (m_gc.Spindle == 4 ? " M4" : " M5");
  if (m_gc.Mist) m_out += " M7";
  if (m_gc.Flood) m_out += " M8";
  if (!m_gc.Mist && !m_gc.Flood) m_out += " M9";
  m_out += " T";
  m_out += QByteArray::number(m_gc.Tool);
  m_out += " F";
  const bool inches = m_settings.ReportInches();
  AppendNumber(inches ? m_gc.Feed / kMmPerInch : m_gc.Feed, inches ? 1 : 0);
  m_out += " S";
  AppendNumber(m_gc.SpindleSpeed, 0);
  m_out += "]\r\n";
}

void TImpl::ReportParameters() {
  for (int i = 0; i < 6; ++i) {
    m_out += "[G";
    m_out += QByteArray::number(54 + i);
    m_out += ':';
    AppendAxes(m_params.Coord[size_t(i)]);
    m_out += "]\r\n";
  }
  m_out += "[G28:";
  AppendAxes(m_params.G28);
  m_out += "]\r\n[G30:";
  AppendAxes(m_params.G30);
  m_out += "]\r\n[G92:";
  AppendAxes(m_gc.G92Offset);
  m_out += "]\r\n[TLO:";
  const bool inches = m_settings.ReportInches();
  AppendNumber(inches ? m_gc.ToolLengthOffset / kMmPerInch : m_gc.ToolLengthOffset, inches ? 4 : 3);
  m_out += "]\r\n[PRB:";
  AppendAxes(m_probePos);
  m_out += m_probeOk ? ":1]\r\n" : ":0]\r\n";
}

void TImpl::SystemCommand() {
  const char* line = m_line;
  const int length = m_lineLength;
  const char c1 = length > 1 ? line[1] : 0;
  const char c2 = length > 2 ? line[2] : 0;
  switch (c1) {
    case 0:
      Emit("[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]");
      Answer(0);
      return;
    case 'J':
      if (m_state != State::Idle && m_state != State::Jog) return Answer(8);
      if (c2 != '=') return Answer(3);
      RunGcode(true);
      return;
    case '$':
    case 'G':
    case 'C':
    case 'X':
      if (c2 != 0) return Answer(3);
      switch (c1) {
        case '$':
          if (m_state == State::Run || m_state == State::Hold) return Answer(8);
          m_settings.AppendListing(m_out);
          break;
        case 'G':
          ReportGcodeModes();
          break;
        case 'C':
          if (m_state == State::Check) {
            Message("Disabled");
            Answer(0);
            SoftReset();
            return;
          }
          if (m_state != State::Idle) return Answer(8);
          m_state = State::Check;
          Message("Enabled");
          break;
        case 'X':
          if (m_state == State::Alarm) {
            if (DoorAjar()) return Answer(13);
            Message("Caution: Unlocked");
            m_state = State::Idle;
          }
          break;
      }
      Answer(0);
      return;
    default:
      break;
  }
  if (m_state != State::Idle && m_state != State::Alarm) return Answer(8);
  switch (c1) {
    case '#':
      if (c2 != 0) return Answer(3);
      ReportParameters();
      return Answer(0);
    case 'H':
      if (!m_settings.HomingEnabled()) return Answer(5);
      if (DoorAjar()) return Answer(13);
      if (c2 != 0) return Answer(3);
      StartHoming();
      return;
    case 'S':
      if (length != 4 || std::strncmp(line, "$SLP", 4) != 0) return Answer(3);
      SetSpindle(0, 0);
      SetCoolant(false, false);
      Answer(0);
      Message("Sleeping");
      m_state = State::Sleep;
      return;
    case 'I':
      if (c2 == 0) {
        m_out += "[VER:";
        m_out += m_build.Version;
        m_out += ':';
        m_out += m_buildInfo;
        m_out += "]\r\n[OPT:V";
        if (m_build.Mist) m_out += 'M';
        m_out += ',';
        m_out += QByteArray::number(m_planner.Capacity());
        m_out += ",128]\r\n";
        return Answer(0);
      }
      if (c2 != '=') return Answer(3);
      m_buildInfo = QByteArray(line + 3, length - 3);
      return Answer(0);
    case 'R': {
      if (length != 6 || line[2] != 'S' || line[3] != 'T' || line[4] != '=') return Answer(3);
      switch (line[5]) {
        case '$':
          m_settings.RestoreDefaults();
          break;
        case '#':
          m_params = TGcParams{};
          break;
        case '*':
          m_settings.RestoreDefaults();
          m_params = TGcParams{};
          m_buildInfo.clear();
          m_startupLines = {};
          break;
        default:
          return Answer(3);
      }
      Message("Restoring defaults");
      Answer(0);
      SoftReset();
      return;
    }
    case 'N':
      if (c2 == 0) {
        for (int i = 0; i < 2; ++i) {
          m_out += "$N";
          m_out += QByteArray::number(i);
          m_out += '=';
          m_out += m_startupLines[size_t(i)];
          m_out += "\r\n";
        }
        return Answer(0);
      }
      if (m_state != State::Idle) return Answer(8);
      {
        int pos = 2;
        double index = 0;
        if (!ReadGrblFloat(line, length, pos, index)) return Answer(2);
        if (pos >= length || line[pos] != '=') return Answer(3);
        ++pos;
        if (length - pos > 79 - 5) return Answer(14);  // EEPROM line length
        if (int(index) < 0 || int(index) > 1) return Answer(3);
        m_startupLines[size_t(index)] = QByteArray(line + pos, length - pos);
      }
      return Answer(0);
    default: {
      int pos = 1;
      double number = 0, value = 0;
      if (!ReadGrblFloat(line, length, pos, number)) return Answer(2);
      if (pos >= length || line[pos] != '=') return Answer(3);
      ++pos;
      if (!ReadGrblFloat(line, length, pos, value)) return Answer(2);
      if (pos != length || number > 255) return Answer(3);
      const int setting = int(number);
      const int status = m_settings.Store(setting, value);
      if (status == 0 && setting == 13) m_wcoCounter = 0;
      if (status == 0 && (setting == 30 || setting == 31)) UpdateSpindleRpm();
      return Answer(status);
    }
  }
}
